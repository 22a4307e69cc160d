#pragma once

#include <string>

// Appends the local time "YYYY/MM/DD HH:MM:SS.mmm @ " and the calling thread's id "0000ABCD @ ", each
// when asked for.
void AppendLinePrefix(std::wstring& line, bool withTime, bool withThreadId);
