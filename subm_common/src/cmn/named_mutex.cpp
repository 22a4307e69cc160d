/*
 * Forwards locking to one of two owned mutexes; the choosing flag is const, so a lock and its
 * unlock reach the same one.
 */
#include "cmn/named_mutex.h"

namespace cmn {

NamedMutex::NamedMutex(std::wstring name, bool recursive) : _name(std::move(name)), _recursive(recursive) {}

void NamedMutex::lock() {
    if (_recursive)
        _recursiveMutex.lock();
    else
        _plain.lock();
}

void NamedMutex::unlock() {
    if (_recursive)
        _recursiveMutex.unlock();
    else
        _plain.unlock();
}

bool NamedMutex::try_lock() {
    return _recursive ? _recursiveMutex.try_lock() : _plain.try_lock();
}

} // namespace cmn
