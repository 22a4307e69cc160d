#include "desktop_application.h"
#include "directory_locker.h"
#include "fs/module_path.h"
#include "fs/path.h"
#include "platform/termination_signals.h"

namespace {

// SIGINT and SIGTERM must be blocked before the first thread starts, and the UDP re-open service starts
// its thread before main: this runs ahead of every static constructor of the program.
[[gnu::constructor(101)]] void TakeTerminationSignals() {
    os::TerminationSignals::Install();
}

} // namespace

int main(int argc, char** argv) {
    BrvDesktop::DirectoryLocker locker(fs::ParentPath(fs::GetModulePath(true, false)));
    if (!locker.TryLock().IsOk())
        return 1; // the dropped failure reports itself
    BrvDesktop::DesktopApplication application(argc, argv);
    return application.Run();
}
