#pragma once

#include "cmn/named_mutex.h"
#include "cmn/thread_annotations.h"
#include "error/err_info.h"
#include "net/sock_addr.h"
#include "platform/socket_io.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class IDebugLog;

namespace Network {

class INetManagerImpl;

// A process-wide serial for socket objects, never reused.
uint64_t NextSocketSerial();

// The part every socket kind shares: its recursive lock, its manager and its platform handle. The
// manager's event thread calls the virtual operations; ReportError and ReportClose are called with the
// socket lock held. Every socket is destroyed before its manager. The lock is recursive, so functions
// that take it (Close, HandleSocketEvents) may also be called with it held.
class BaseSock {
public:
    BaseSock(const wchar_t* className, INetManagerImpl* manager);
    virtual ~BaseSock();
    BaseSock(const BaseSock&) = delete;
    BaseSock& operator=(const BaseSock&) = delete;

    virtual int GetKind() const { return 0; }
    virtual uint32_t GetEventMask() const { return 0; }
    // True when the socket sent, received or connected.
    virtual bool HandleSocketEvents(uint32_t bits) = 0;
    virtual bool HasPendingOutput() { return false; }
    virtual bool IsConnecting() const { return false; }
    // While connecting: milliseconds until the connect times out (0: it has); -1 otherwise.
    virtual int64_t ConnectMsLeft() const { return -1; }
    // Milliseconds until the event thread is to look at the socket again without an event (0: at once);
    // -1 when only events matter.
    virtual int64_t WakeMsLeft() const { return ConnectMsLeft(); }
    virtual void ReportError(ErrInfo err) REQUIRES(_sockMutex) = 0;
    virtual void ReportClose(ErrInfo err) REQUIRES(_sockMutex) = 0;
    // The SockEvent bits the event thread is to wait for now; a subset of the event mask.
    virtual uint32_t GetWantedEvents() const { return GetEventMask(); }

    // Shuts down and closes the handle; true when one was open.
    bool Close();

    os::SocketHandle GetHandle() const { return _handle.load(); }
    bool IsOpen() const { return GetHandle() != os::kInvalidSocket; }
    // Names the socket in log lines for its whole life.
    uint32_t GetId() const { return static_cast<uint32_t>(_serial); }
    // Never reused within the process.
    uint64_t GetSerial() const { return _serial; }
    // The bound local address (unset when closed or not known).
    SockAddr GetLocalAddr() const;

    cmn::NamedMutex& SockMutex() RETURN_CAPABILITY(_sockMutex) { return _sockMutex; }
    // Set by the manager while the handle's events are to be waited for. Every change (and every close)
    // starts a new selection, so readiness seen for an earlier one is not taken for the current handle.
    bool IsSelected() const { return _selected.load(); }
    void SetSelected(bool selected) REQUIRES(_sockMutex);
    uint64_t GetSelection() const { return _selection.load(); }

protected:
    bool _IsSocketLogging() const;
    const std::wstring& _ManagerName() const;
    // Writes text at level when socket logging is on.
    void _SockLog(int32_t level, const std::wstring& text) const;

    cmn::NamedMutex _sockMutex;
    INetManagerImpl* const _manager;
    std::atomic<os::SocketHandle> _handle{os::kInvalidSocket};
    std::shared_ptr<IDebugLog> _log;

private:
    std::atomic<bool> _selected{false};
    std::atomic<uint64_t> _selection{0};
    const uint64_t _serial;
};

} // namespace Network
