#pragma once

#include <cstdint>

namespace nettest {

// While it lives, the process can open no further descriptor (sockets included): the soft open-file
// limit is lowered to the lowest free descriptor number. The destructor puts the old limit back.
class NoFreeDescriptors {
public:
    NoFreeDescriptors();
    ~NoFreeDescriptors();
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

    // False when the limit could not be lowered.
    bool IsActive() const { return _active; }

private:
    bool _active = false;
    uint64_t _softLimit = 0;
};

} // namespace nettest
