/*
 * Links an open object to its table position, from EnterTable until destruction or Detach.
 */
#include "fs/os_file_handle.h"

#include "fs/open_object_table.h"

namespace fs {

OsFileHandle::~OsFileHandle() {
    if (_table != nullptr && _position >= 0)
        _table->Leave(_position);
}

bool OsFileHandle::EnterTable() {
    _position = _table->Enter(this);
    return _position >= 0;
}

void OsFileHandle::Detach() {
    _CloseHandle();
    // Without a table the destructor skips Leave.
    _table = nullptr;
    _position = -1;
}

} // namespace fs
