#pragma once

#include "storage/test_records.h"

#include <cstdint>
#include <string>

namespace test {

// The key that the crash writer rewrites, and the content that goes with each count: a few
// kilobytes derived from the count, so that a torn or mixed file cannot pass for a whole one.
inline constexpr wchar_t kCrashKey[] = L"CrashKey";

inline std::wstring CrashNote(int32_t count) {
    std::wstring note;
    uint32_t x = static_cast<uint32_t>(count) * 2654435761u + 12345u;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1664525u + 1013904223u;
        note.push_back(static_cast<wchar_t>(L'a' + (x >> 27)));
    }
    return note;
}

} // namespace test
