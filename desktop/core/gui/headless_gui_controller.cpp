/*
 * Installs the termination signals, then blocks the caller until one arrives; -1 means installing
 * failed.
 */
#include "gui/headless_gui_controller.h"

#include "platform/termination_signals.h"

namespace BrvDesktop {

int HeadlessGuiController::Run(int*, char**) {
    if (!os::TerminationSignals::Install())
        return -1;
    os::TerminationSignals::Wait();
    return 0;
}

} // namespace BrvDesktop
