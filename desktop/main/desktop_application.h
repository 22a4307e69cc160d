#pragma once

#include "brain/desktop_brain.h"

#include <memory>

class IDebugLog;

namespace BrvDesktop {

// The program's application object, on the main thread: builds the desktop brain and drives it through
// Init, Start, the GUI's run, Stop and Deinit.
class DesktopApplication {
public:
    // parts and baseDirectory serve tests; the program takes the brain's own parts beside the program.
    DesktopApplication(int argc, char** argv, DesktopBrainParts parts = DesktopBrain::DefaultParts(),
                       std::wstring baseDirectory = {});
    ~DesktopApplication();

    // The exit code: 0 only when the GUI ended normally.
    int Run();

private:
    std::shared_ptr<IDebugLog> _log;
    int _argc;
    char** _argv;
    std::unique_ptr<DesktopBrain> _brain;
};

} // namespace BrvDesktop
