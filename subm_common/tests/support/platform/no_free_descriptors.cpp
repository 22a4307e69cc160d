#include "support/platform/no_free_descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace nettest {

NoFreeDescriptors::NoFreeDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0)
        return;
    close(lowestFree);
    _softLimit = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(lowestFree);
    _active = setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

NoFreeDescriptors::~NoFreeDescriptors() {
    if (!_active)
        return;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    limit.rlim_cur = static_cast<rlim_t>(_softLimit);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace nettest
