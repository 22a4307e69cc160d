#include "log/c_debug_log.h"

// The log's files on disk: not written yet; lines reach the listener only.

void CDebugLog::_OpenNewFile() {
    _byteCount = 0;
}

void CDebugLog::_CloseFile() {}

void CDebugLog::_WriteToFile(const std::wstring&) {}

void CDebugLog::_Cleanup() {}
