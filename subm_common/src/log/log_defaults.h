#pragma once

#include <cstdint>

// The debug log's defaults, for its options, its own state and its settings file alike.
namespace LogDefaults {

inline constexpr int64_t kLogSegmentSize = 1048576;
inline constexpr int64_t kTotalBytesLimit = 31457280;
inline constexpr uint32_t kMaxDaysKeepAlive = 30;
inline constexpr int32_t kLoggingLevel = 2;
inline constexpr bool kTimeLogging = true;
inline constexpr bool kThreadIdLogging = true;
inline constexpr bool kUseFilesFilter = true;
inline constexpr uint32_t kEntriesPerMinute = 10000;
inline constexpr bool kWriteToDisk = true;

} // namespace LogDefaults
