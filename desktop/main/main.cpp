#include "desktop_application.h"
#include "directory_locker.h"
#include "fs/module_path.h"
#include "fs/path.h"

int main(int argc, char** argv) {
    BrvDesktop::DirectoryLocker locker(fs::ParentPath(fs::GetModulePath(true, false)));
    if (!locker.TryLock().IsOk())
        return 1; // the dropped failure reports itself
    BrvDesktop::DesktopApplication application(argc, argv);
    return application.Run();
}
