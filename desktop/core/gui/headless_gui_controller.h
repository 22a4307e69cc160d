#pragma once

#include "gui/i_gui_controller.h"

namespace BrvDesktop {

// Stands in for the window: Run waits until SIGINT or SIGTERM arrives and returns 0, so the program
// ends in order (Stop and Deinit run, the store is written).
class HeadlessGuiController final : public IGuiController {
public:
    explicit HeadlessGuiController(int32_t id) : IGuiController(id) {}
    int Run(int* argc, char** argv) override;
};

} // namespace BrvDesktop
