#pragma once

#include "gui/i_gui_controller.h"

#include <cstdint>

namespace BrvDesktop {

class DesktopBrain;

// The window's controller for the brain; the brain owns the result (its controller table).
IGuiController* CreateGuiController(DesktopBrain* brain, int32_t id);

} // namespace BrvDesktop
