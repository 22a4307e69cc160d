/*
 * Gives network tests a plain socket for the far end of a link and two recorders that stand on the
 * receiving side of the layer under test. The socket factories hand back an invalid handle on
 * failure, so a test checks the handle instead of catching anything. The sockets they make are
 * non-blocking, and the blocking look of the read and write calls comes from polling up to a
 * deadline. The recorders' callbacks append to lists under a mutex and notify a condition
 * variable; the test waits for a total or a notice and then takes a copy of the lists.
 */
#include "support/net_test_support.h"

#include "net/base_sock.h"
#include "platform/sleep.h"
#include "platform/socket_poll.h"
#include "support/wait_until.h"

namespace nettest {

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
    return test::WaitUntil(pred, deadline);
}

Network::SockAddr Loopback(int port, const wchar_t* host) {
    return Network::SockAddr(host, port);
}

// The socket must derive from BaseSock, because the cast gives null for anything else and its
// result is used directly.
Network::SockAddr LocalAddrOf(Network::IUdpSock* socket) {
    return dynamic_cast<Network::BaseSock*>(socket)->GetLocalAddr();
}

Network::SockAddr LocalAddrOf(Network::ITcpSock* socket) {
    return dynamic_cast<Network::BaseSock*>(socket)->GetLocalAddr();
}

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept {
    // Without this check a self-move would close the very socket it should keep.
    if (this != &other) {
        Close();
        _handle = other.Release();
    }
    return *this;
}

RawSocket::~RawSocket() {
    Close();
}

// Hands ownership to the caller: the destructor no longer closes the handle.
os::SocketHandle RawSocket::Release() {
    const os::SocketHandle handle = _handle;
    _handle = os::kInvalidSocket;
    return handle;
}

void RawSocket::Close() {
    if (_handle != os::kInvalidSocket)
        os::CloseSocket(_handle);
    // Forgetting the handle makes a second Close, or the destructor after it, do nothing.
    _handle = os::kInvalidSocket;
}

Network::SockAddr RawSocket::LocalAddr() const {
    Network::SockAddr address;
    if (os::GetLocalAddress(_handle, address.Raw()) != 0)
        address.Unset();
    return address;
}

RawSocket RawSocket::Udp(const Network::SockAddr& bindTo) {
    RawSocket s(os::CreateUdpSocket());
    if (os::BindSocket(s._handle, bindTo.Raw()) != 0 || os::SetNonBlocking(s._handle) != 0)
        s.Close();
    return s;
}

// With listen false the port is bound but not listening, so a connect to it is refused. Address
// reuse has to be set before the bind to have an effect on it.
RawSocket RawSocket::TcpListener(const Network::SockAddr& bindTo, bool listen) {
    RawSocket s(os::CreateTcpSocket());
    // A listener may come back on its port while its earlier links wait out their end.
    if (os::SetReuseAddress(s._handle, true) != 0 || os::BindSocket(s._handle, bindTo.Raw()) != 0 ||
        (listen && os::ListenSocket(s._handle) != 0) || os::SetNonBlocking(s._handle) != 0)
        s.Close();
    return s;
}

RawSocket RawSocket::FullTcpListener(const Network::SockAddr& bindTo, RawSocket& filler) {
    RawSocket s(os::CreateTcpSocket());
    // The backlog of 0 keeps the accept queue so short that the one filler connection takes it up.
    // Accepting from this listener would free the place again.
    if (os::BindSocket(s._handle, bindTo.Raw()) != 0 || os::ListenSocket(s._handle, 0) != 0 ||
        os::SetNonBlocking(s._handle) != 0) {
        s.Close();
        return s;
    }
    filler = TcpConnect(s.LocalAddr());
    // Readable once the filler sits in the accept queue.
    if (filler.Handle() == os::kInvalidSocket || !s._WaitReady(os::kPollIn, kDeadline))
        s.Close();
    return s;
}

RawSocket RawSocket::TcpConnect(const Network::SockAddr& to) {
    RawSocket s(os::CreateTcpSocket());
    // Connects while the socket still blocks, so that success means an established link; a
    // non-blocking connect would normally report that it is still in progress.
    if (os::ConnectSocket(s._handle, to.Raw()) != 0 || os::SetNonBlocking(s._handle) != 0)
        s.Close();
    return s;
}

bool RawSocket::_WaitReady(uint32_t wanted, std::chrono::milliseconds deadline) {
    // Nobody else can signal this local event, so only the socket or the timeout ends the wait.
    os::PollEvent event;
    std::vector<os::PollEntry> entries{{_handle, wanted, 0}};
    os::WaitForSockets(event, entries, static_cast<int>(deadline.count()));
    // Any reported state counts as ready, not just the wanted one; the read or write that follows
    // finds out what it was.
    return entries[0].ready != 0;
}

RawSocket RawSocket::Accept(std::chrono::milliseconds deadline) {
    if (!_WaitReady(os::kPollIn, deadline))
        return RawSocket();
    Network::SockAddr peer;
    return RawSocket(os::AcceptSocket(_handle, peer.Raw()));
}

bool RawSocket::SendTo(const std::vector<uint8_t>& bytes, const Network::SockAddr& to) {
    int error = 0;
    return os::SendDatagram(_handle, bytes.data(), bytes.size(), to.Raw(), &error) ==
           static_cast<int64_t>(bytes.size());
}

bool RawSocket::SendAll(const std::vector<uint8_t>& bytes, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    size_t done = 0;
    while (done < bytes.size()) {
        int error = 0;
        // Resumes after what is already written: if 4 of 10 bytes went out, the next call offers
        // the 6 from offset 4.
        const int64_t n = os::SendBytes(_handle, bytes.data() + done, bytes.size() - done, &error);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && error != os::kErrWouldBlock)
            return false;
        // Checked only when nothing could be written, so a transfer that makes progress is not cut
        // off.
        if (std::chrono::steady_clock::now() > end)
            return false;
        _WaitReady(os::kPollOut, 100ms);
    }
    return true;
}

std::vector<uint8_t> RawSocket::Receive(size_t count, bool* ended, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(65536);
    if (ended)
        *ended = false;
    while (bytes.size() < count) {
        int error = 0;
        // Never asks for more than is still missing, so later bytes stay in the socket for the
        // next call. For a count of 70000 the first read takes at most 65536 bytes, and if it gets
        // them all the next asks for at most 4464.
        const int64_t n =
            os::ReceiveBytes(_handle, buffer.data(), std::min(buffer.size(), count - bytes.size()), &error);
        if (n > 0) {
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
            continue;
        }
        // An orderly end (0) and a hard error such as a reset both count as ended; the bytes read
        // before it are still returned.
        if (n == 0 || error != os::kErrWouldBlock) {
            if (ended)
                *ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end)
            break;
        _WaitReady(os::kPollIn, 100ms);
    }
    return bytes;
}

bool RawSocket::WaitForEnd(std::chrono::milliseconds deadline) {
    bool ended = false;
    // This count cannot be reached, so only the end of the stream or the deadline stops the
    // reading.
    Receive(SIZE_MAX, &ended, deadline);
    return ended;
}

std::vector<uint8_t> RawSocket::ReceiveFrom(Network::SockAddr* from, std::chrono::milliseconds deadline) {
    if (!_WaitReady(os::kPollIn, deadline))
        return {};
    std::vector<uint8_t> buffer(65536);
    Network::SockAddr sender;
    int error = 0;
    const int64_t n = os::ReceiveDatagram(_handle, buffer.data(), buffer.size(), sender.Raw(), &error);
    if (n < 0)
        return {};
    // A datagram without payload also gives an empty result, but it fills from, which a timeout or
    // an error leaves untouched.
    buffer.resize(static_cast<size_t>(n));
    if (from)
        *from = sender;
    return buffer;
}

std::vector<uint8_t> Pattern(size_t size, size_t offset) {
    std::vector<uint8_t> bytes(size);
    // Pattern(4, 250) gives 250, 0, 1, 2. As 251 is prime, losing a block of a power-of-two size
    // shifts the sequence: 1024 lost bytes move it by 20.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((offset + i) % 251);
    return bytes;
}

void UdpRecorder::OnReceive(Network::IUdpSock* socket, std::shared_ptr<Network::Packet> datagram,
                            Network::SockAddr from) {
    Datagram d{std::vector<uint8_t>(datagram->Data(), datagram->Data() + datagram->Size()), from};
    // The hook runs before the datagram is recorded and without the lock, so it may query the
    // recorder, and a test woken by WaitDatagrams knows the hook has finished.
    if (onReceive)
        onReceive(socket, d);
    {
        std::lock_guard lock(_mutex);
        _datagrams.push_back(std::move(d));
    }
    _cv.notify_all();
}

void UdpRecorder::OnError(Network::IUdpSock*, ErrInfo err) {
    err.SetChecked();
    {
        std::lock_guard lock(_mutex);
        // Text and code are added under one lock, so the same index in both lists means the same
        // failure.
        _errors.push_back(err.GetErrStr());
        _codes.push_back(err.GetErrCode());
    }
    _cv.notify_all();
}

bool UdpRecorder::WaitDatagrams(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    // Counts everything since the recorder was made, so datagrams that came before the call
    // satisfy it too.
    return _cv.wait_for(lock, deadline, [&] { return _datagrams.size() >= count; });
}

bool UdpRecorder::WaitErrors(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, deadline, [&] { return _errors.size() >= count; });
}

std::vector<UdpRecorder::Datagram> UdpRecorder::Datagrams() {
    std::lock_guard lock(_mutex);
    return _datagrams;
}

std::vector<std::wstring> UdpRecorder::Errors() {
    std::lock_guard lock(_mutex);
    return _errors;
}

std::vector<int32_t> UdpRecorder::ErrorCodes() {
    std::lock_guard lock(_mutex);
    return _codes;
}

// Takes the mutex itself, so a caller must not hold it.
void TcpRecorder::_Add(const std::wstring& notice) {
    {
        std::lock_guard lock(_mutex);
        _notices.push_back(notice);
    }
    _cv.notify_all();
}

void TcpRecorder::OnConnect(Network::ITcpSock* socket) {
    if (onConnect)
        onConnect(socket);
    _Add(L"connect");
}

bool TcpRecorder::OnDataReceived(Network::ITcpSock* socket, std::shared_ptr<Network::Packet> chunk) {
    {
        std::lock_guard lock(_mutex);
        if (keepBytes)
            _bytes.insert(_bytes.end(), chunk->Data(), chunk->Data() + chunk->Size());
        // Counted even when the bytes are not kept, which is why WaitBytes looks at this total and
        // not at the stored bytes.
        _byteCount += chunk->Size();
        // Chunks in a row share one notice, since how a stream is split varies: connect, two
        // chunks and a close give "connect", "data", "close: ...".
        if (_notices.empty() || _notices.back() != L"data")
            _notices.push_back(L"data");
    }
    _cv.notify_all();
    // Unlike in OnConnect, the hook runs after the recording: it sees this chunk in the totals,
    // but WaitBytes may return before it is done.
    if (onData)
        onData(socket, chunk);
    return true;
}

void TcpRecorder::OnError(Network::ITcpSock*, ErrInfo err) {
    err.SetChecked();
    {
        std::lock_guard lock(_mutex);
        // Stored before the notice, so a test that has waited for the "error: " notice finds the
        // code there. OnClose records its text only.
        _codes.push_back(err.GetErrCode());
    }
    _Add(L"error: " + err.GetErrStr());
}

void TcpRecorder::OnClose(Network::ITcpSock*, ErrInfo err) {
    err.SetChecked();
    _Add(L"close: " + err.GetErrStr());
}

bool TcpRecorder::WaitBytes(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, deadline, [&] { return _byteCount >= count; });
}

bool TcpRecorder::WaitNotice(const std::wstring& prefix, std::chrono::milliseconds deadline) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, deadline, [&] {
        for (const std::wstring& n : _notices)
            if (n.rfind(prefix, 0) == 0)
                return true;
        return false;
    });
}

std::vector<uint8_t> TcpRecorder::Bytes() {
    std::lock_guard lock(_mutex);
    return _bytes;
}

size_t TcpRecorder::ByteCount() {
    std::lock_guard lock(_mutex);
    return _byteCount;
}

std::vector<std::wstring> TcpRecorder::Notices() {
    std::lock_guard lock(_mutex);
    return _notices;
}

std::vector<int32_t> TcpRecorder::ErrorCodes() {
    std::lock_guard lock(_mutex);
    return _codes;
}

} // namespace nettest
