/*
 * Turns the callbacks of a link manager into a list of events that tests can count, wait for and
 * copy. Each callback goes through Add, which fills in the event, runs onEvent, stores the event
 * under _mutex and then wakes the waiting threads. A wait that sees an event therefore knows that
 * onEvent has returned for it. onEvent is read without a lock, so it has to be set before events
 * can arrive.
 */
#include "support/link_recorder.h"

namespace jsontest {

void LinkRecorder::Add(const char* kind, const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                       std::shared_ptr<Network::JsonMsg> msg, const std::wstring* text) {
    LinkEvent event;
    event.kind = kind;
    event.link = connection;
    event.msg = std::move(msg);
    // Tells an empty text from no text at all, which event.text alone cannot show.
    event.hasReason = text != nullptr;
    if (text)
        event.text = *text;
    event.thread = std::this_thread::get_id();
    // Runs without _mutex, so the handler may call Count or Events, but the current event is not
    // among them yet. It also has to come before the move below, which empties the event.
    if (onEvent)
        onEvent(event, connection);
    {
        std::lock_guard lock(_mutex);
        _events.push_back(std::move(event));
    }
    _cv.notify_all();
}

void LinkRecorder::OnAccept(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
    Add("accept", connection);
}

void LinkRecorder::OnConnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
    Add("connect", connection);
}

void LinkRecorder::OnDisconnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
    Add("disconnect", connection);
}

void LinkRecorder::OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                             const std::shared_ptr<Network::JsonMsg>& msg) {
    Add("message", connection, msg);
}

void LinkRecorder::OnError(const std::shared_ptr<Network::IJsonTcpConnect>& connection, ErrInfo err) {
    err.SetChecked();
    const std::wstring text = err.GetErrStr();
    Add("error", connection, nullptr, &text);
}

size_t LinkRecorder::Count(const std::string& kind) {
    std::lock_guard lock(_mutex);
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const LinkEvent& event : _events)
        n += event.kind == kind;
    return n;
}

size_t LinkRecorder::EndCount() {
    return Count("disconnect") + Count("error");
}

bool LinkRecorder::WaitCount(const std::string& kind, size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    // Counts here instead of calling Count, which would lock the already held, non-recursive
    // _mutex. More events than asked for also satisfy the wait.
    return _cv.wait_for(lock, deadline, [&] {
        size_t n = 0;
        for (const LinkEvent& event : _events)
            n += event.kind == kind;
        return n >= count;
    });
}

bool LinkRecorder::WaitEnds(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, deadline, [&] {
        size_t n = 0;
        for (const LinkEvent& event : _events)
            n += event.kind == "disconnect" || event.kind == "error";
        return n >= count;
    });
}

std::vector<LinkEvent> LinkRecorder::Events() {
    std::lock_guard lock(_mutex);
    return _events;
}

std::vector<std::wstring> LinkRecorder::MessageNames() {
    std::vector<std::wstring> names;
    for (const LinkEvent& event : Events())
        if (event.kind == "message")
            names.push_back(event.msg->_name);
    // An event recorded as "message" must carry a msg, since its name is read above without a
    // check.
    return names;
}

} // namespace jsontest
