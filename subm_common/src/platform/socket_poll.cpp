/*
 * Waits for sockets with poll, together with one event that other threads can signal to wake the
 * waiter. WaitForSockets translates the layer's bits to poll's and back and leaves the event set.
 * The waiter therefore calls Drain after it returns true, or the next wait would end at once.
 */
#include "platform/socket_poll.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os {
namespace {

short ToPoll(uint32_t wanted) {
    short events = 0;
    if (wanted & kPollIn)
        events |= POLLIN;
    if (wanted & kPollOut)
        events |= POLLOUT;
    if (wanted & kPollRdHup)
        events |= POLLRDHUP;
    return events;
}

uint32_t FromPoll(short revents) {
    uint32_t ready = 0;
    if (revents & POLLIN)
        ready |= kPollIn;
    if (revents & POLLOUT)
        ready |= kPollOut;
    if (revents & POLLERR)
        ready |= kPollErr;
    if (revents & POLLHUP)
        ready |= kPollHup;
    if (revents & POLLRDHUP)
        ready |= kPollRdHup;
    if (revents & POLLNVAL)
        ready |= kPollBad;
    return ready;
}

} // namespace

PollEvent::PollEvent() {
    // Without EFD_SEMAPHORE the counter adds up signals and one read clears it: three Signal calls
    // before a Drain give one true, then false. Non-blocking mode makes Drain return false instead
    // of waiting.
    _handle = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_handle < 0)
        _createError = errno;
}

PollEvent::~PollEvent() {
    if (_handle >= 0)
        close(_handle);
}

void PollEvent::Signal() {
    if (_handle < 0)
        return;
    const uint64_t one = 1;
    // A full counter already means signalled.
    [[maybe_unused]] const ssize_t n = write(_handle, &one, sizeof(one));
}

bool PollEvent::Drain() {
    if (_handle < 0)
        return false;
    uint64_t count = 0;
    return read(_handle, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count));
}

bool WaitForSockets(const PollEvent& event, std::vector<PollEntry>& entries, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size() + 1);
    // The event takes slot 0, so entry i is found at fds[i + 1].
    fds.push_back({event.GetHandle(), POLLIN, 0});
    for (const PollEntry& entry : entries)
        fds.push_back({entry.handle, ToPoll(entry.wanted), 0});
    const int rc = poll(fds.data(), fds.size(), timeoutMs);
    // After a timeout or a failed poll, such as one interrupted by a signal, the ready bits are
    // cleared so that none survive from an earlier wait.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].ready = rc > 0 ? FromPoll(fds[i + 1].revents) : 0;
    return rc > 0 && (fds[0].revents & POLLIN);
}

uint32_t PollNow(SocketHandle handle, uint32_t wanted) {
    pollfd fd{handle, ToPoll(wanted), 0};
    return poll(&fd, 1, 0) > 0 ? FromPoll(fd.revents) : 0;
}

} // namespace os
