#pragma once

#include <cstdint>

namespace fs {

class OpenObjectTable;

// The common base of the files and finders of the file system: the object's place in the file
// system's table of open objects and its last error code. Derived classes hold the system handle.
class OsFileHandle {
public:
    OsFileHandle(const OsFileHandle&) = delete;
    OsFileHandle& operator=(const OsFileHandle&) = delete;
    // Leaves the table when the object holds a position.
    virtual ~OsFileHandle();

    // True when the object holds a table position.
    virtual bool IsValid() const { return _position >= 0; }
    int32_t GetTablePosition() const { return _position; }

    // Takes a position in the table; false when the table cannot grow.
    bool EnterTable();
    // Called when the file system goes: closes the system handle and forgets the table.
    void Detach();

protected:
    explicit OsFileHandle(OpenObjectTable& table) : _table(&table) {}

    // Closes the system handle if it is open.
    virtual void _CloseHandle() = 0;

    uint32_t _lastError = 0;

private:
    OpenObjectTable* _table;
    int32_t _position = -1;
};

} // namespace fs
