#pragma once

#include "core/base_controller.h"

namespace BrvDesktop {

// Controller 1 of the desktop brain: runs the user interface on the calling (main) thread.
class IGuiController : public Core::BaseController {
public:
    using Core::BaseController::BaseController;
    // Returns when the interface has closed: 0 for a normal end.
    virtual int Run(int* argc, char** argv) = 0;
};

} // namespace BrvDesktop
