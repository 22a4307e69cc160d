/*
 * Keeps pointers to open objects in a vector whose index is the object's position. Enter fills a
 * free position or grows the vector, Leave empties one, and TakeAll hands everything over at
 * shutdown. The count tells Enter whether a search can succeed, and _nextFree where to begin it;
 * both change only under the lock.
 */
#include "fs/open_object_table.h"

#include <new>

namespace fs {

// The caller holds the lock. A start of 3 in a table of 4 visits 3, 0, 1, 2.
int32_t OpenObjectTable::_FindFree() const {
    const int32_t length = static_cast<int32_t>(_entries.size());
    const int32_t start = _nextFree >= 0 && _nextFree < length ? _nextFree : 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t position = (start + i) % length;
        if (_entries[static_cast<size_t>(position)] == nullptr)
            return position;
    }
    return -1;
}

int32_t OpenObjectTable::Enter(OsFileHandle* object) {
    std::lock_guard guard(_lock);
    int32_t position = -1;
    if (_openCount < static_cast<int32_t>(_entries.size()))
        position = _FindFree();
    if (position >= 0) {
        _entries[static_cast<size_t>(position)] = object;
    } else {
        try {
            _entries.push_back(object);
        } catch (const std::bad_alloc&) {
            // A failed push_back leaves the vector unchanged, so the count stays right; the next
            // search treats -1 as 0.
            _nextFree = -1;
            return -1;
        }
        position = static_cast<int32_t>(_entries.size()) - 1;
    }
    // This position is now taken; the next search starts on it and moves past.
    _nextFree = position;
    ++_openCount;
    return position;
}

void OpenObjectTable::Leave(int32_t position) {
    std::lock_guard guard(_lock);
    const int32_t length = static_cast<int32_t>(_entries.size());
    if (position < 0 || position >= length || _entries[static_cast<size_t>(position)] == nullptr)
        return;
    // The vector never shrinks here, since that would shift or drop the positions other objects
    // hold.
    _entries[static_cast<size_t>(position)] = nullptr;
    --_openCount;
    // Keep a free nextFree that lies at most half the table before the freed position.
    const bool keep = _nextFree >= 0 && _nextFree < length &&
                      _entries[static_cast<size_t>(_nextFree)] == nullptr &&
                      (position - _nextFree + length) % length <= length / 2;
    // With length 8 and _nextFree 6, freeing 1 gives distance 3 and keeps 6; freeing 5 gives 7, so
    // 5 takes over.
    if (!keep)
        _nextFree = position;
}

std::vector<OsFileHandle*> OpenObjectTable::TakeAll() {
    std::lock_guard guard(_lock);
    std::vector<OsFileHandle*> held;
    for (OsFileHandle* object : _entries) {
        if (object != nullptr)
            held.push_back(object);
    }
    // The objects still remember their old positions until Detach; a later Leave with one could
    // empty a new object's place.
    _entries.clear();
    _openCount = 0;
    _nextFree = 0;
    return held;
}

int32_t OpenObjectTable::GetOpenCount() const {
    std::lock_guard guard(_lock);
    return _openCount;
}

int32_t OpenObjectTable::GetNextFree() const {
    std::lock_guard guard(_lock);
    return _nextFree;
}

int32_t OpenObjectTable::GetLength() const {
    std::lock_guard guard(_lock);
    return static_cast<int32_t>(_entries.size());
}

} // namespace fs
