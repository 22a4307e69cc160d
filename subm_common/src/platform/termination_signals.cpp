#include "platform/termination_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace os {
namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};

void OnSignal(int signal) {
    const int saved = errno;
    g_signal.store(signal);
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool TerminationSignals::Install() {
    if (g_pipe[0] >= 0)
        return true;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The reading end blocks; the handler's end never does.
    fcntl(g_pipe[0], F_SETFL, fcntl(g_pipe[0], F_GETFL) & ~O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

int TerminationSignals::Wait() {
    char byte = 0;
    while (read(g_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    return g_signal.load();
}

int TerminationSignals::Descriptor() {
    return g_pipe[0];
}

} // namespace os
