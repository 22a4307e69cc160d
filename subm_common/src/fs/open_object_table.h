#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace fs {

class OsFileHandle;

// The file system's table of the files and finders it has handed out, so that whatever is still open
// when the file system goes can be closed. Free positions are reused, searched from a remembered
// position. All operations take the table lock; callable from any thread.
class OpenObjectTable {
public:
    // The object's position, or -1 when the table cannot grow.
    int32_t Enter(OsFileHandle* object);
    void Leave(int32_t position);
    // Empties the table and returns what it held.
    std::vector<OsFileHandle*> TakeAll();

    int32_t GetOpenCount() const;
    // Where the next search for a free position starts; -1 after the table failed to grow.
    int32_t GetNextFree() const;
    int32_t GetLength() const;

private:
    int32_t _FindFree() const;

    mutable std::mutex _lock;
    std::vector<OsFileHandle*> _entries; // nullptr marks a free position
    int32_t _nextFree = 0;
    int32_t _openCount = 0;
};

} // namespace fs
