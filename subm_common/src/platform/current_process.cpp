/*
 * Gives the calling process's id as an unsigned 32-bit number.
 */
#include "platform/current_process.h"

#include <unistd.h>

namespace os {

uint32_t GetCurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

} // namespace os
