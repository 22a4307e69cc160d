/*
 * Owns a socket handle in an atomic: Close and the destructor both swap it for the invalid value,
 * and whoever gets the real handle closes it, so it is closed once.
 */
#include "net/base_sock.h"

#include "cmn/timed_lock_guard.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "net/i_net_manager.h"

namespace Network {
namespace {

std::atomic<uint64_t> g_nextSerial{1};

} // namespace

// Serials start at 1 and, being drawn atomically, differ between threads.
uint64_t NextSocketSerial() {
    return g_nextSerial.fetch_add(1);
}

// Fetches the log from the environment, which must therefore exist before a socket is built.
BaseSock::BaseSock(const wchar_t* className, INetManagerImpl* manager)
    : _sockMutex(std::wstring(className) + L"::_SockMutex", true), _manager(manager),
      _log(GetEnvironment()->GetLog()), _serial(NextSocketSerial()) {}

BaseSock::~BaseSock() {
    const os::SocketHandle handle = _handle.exchange(os::kInvalidSocket);
    if (handle != os::kInvalidSocket)
        os::ShutdownAndClose(handle);
}

bool BaseSock::Close() {
    cmn::TimedLockGuard guard(_sockMutex, L"Close");
    const os::SocketHandle handle = _handle.exchange(os::kInvalidSocket);
    // Runs even when the handle is already gone, so a closed socket does not stay selected.
    SetSelected(false);
    if (handle == os::kInvalidSocket)
        return false;
    os::ShutdownAndClose(handle);
    return true;
}

void BaseSock::SetSelected(bool selected) {
    // Counts each call, even one that leaves the flag unchanged.
    _selection.fetch_add(1);
    _selected = selected;
}

SockAddr BaseSock::GetLocalAddr() const {
    SockAddr address;
    const os::SocketHandle handle = GetHandle();
    if (handle == os::kInvalidSocket || os::GetLocalAddress(handle, address.Raw()) != 0)
        address.Unset();
    return address;
}

bool BaseSock::_IsSocketLogging() const {
    return _manager && _manager->IsSocketLogging();
}

const std::wstring& BaseSock::_ManagerName() const {
    // Gives the returned reference something lasting to point to when there is no manager.
    static const std::wstring kNone;
    return _manager ? _manager->GetName() : kNone;
}

void BaseSock::_SockLog(int32_t level, const std::wstring& text) const {
    if (_IsSocketLogging())
        LogAtLevel(_log, level, text);
}

} // namespace Network
