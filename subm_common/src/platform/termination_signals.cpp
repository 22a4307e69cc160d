/*
 * Blocks SIGINT and SIGTERM and reads them from one process-wide descriptor, which Install
 * publishes and Wait and Descriptor load without a lock.
 */
#include "platform/termination_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/signalfd.h>
#include <unistd.h>

namespace os {
namespace {

std::atomic<int> g_descriptor{-1};

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

bool TerminationSignals::Install() {
    // Keeps two concurrent first calls from opening two descriptors.
    static std::mutex installing;
    std::lock_guard lock(installing);
    if (g_descriptor.load() >= 0)
        return true;
    const sigset_t set = TerminationSet();
    // Blocking comes first: an unblocked signal would still take its default action and end the
    // process.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    const int fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (fd < 0)
        return false;
    g_descriptor.store(fd);
    return true;
}

int TerminationSignals::Wait() {
    const int fd = g_descriptor.load();
    if (fd < 0)
        return 0;
    signalfd_siginfo info{};
    ssize_t n;
    // Each successful read consumes one pending signal; an interrupted read is repeated.
    while ((n = read(fd, &info, sizeof info)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

int TerminationSignals::Descriptor() {
    return g_descriptor.load();
}

} // namespace os
