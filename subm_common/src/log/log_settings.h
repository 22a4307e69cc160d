#pragma once

#include "log/debug_log.h"
#include "log/log_defaults.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The settings of the default debug log as its settings file holds them.
struct LogSettings {
    std::wstring logFolderPath;
    int64_t logSegmentSize = LogDefaults::kLogSegmentSize;
    int64_t totalBytesLimit = LogDefaults::kTotalBytesLimit;
    uint32_t maxDaysKeepAlive = LogDefaults::kMaxDaysKeepAlive;
    int32_t loggingLevel = LogDefaults::kLoggingLevel;
    bool timeLogging = LogDefaults::kTimeLogging;
    bool threadIdLogging = LogDefaults::kThreadIdLogging;
    bool useFilesFilter = LogDefaults::kUseFilesFilter;
    uint32_t entriesPerMinute = LogDefaults::kEntriesPerMinute;
    bool writeToDisk = LogDefaults::kWriteToDisk;
    std::vector<IDebugLog::LogStatesData> logStates; // in file order, later entries win
};

// The id of the placeholder entry, which names no stream.
inline constexpr wchar_t kNoStreamId[] = L"-";

// Reads a settings file's text over the defaults in settings; false (settings untouched) when the
// text is not one JSON object.
bool ReadLogSettings(std::string_view utf8, LogSettings& settings);

// The text of a settings file holding settings; an empty stream table is written as one placeholder.
std::string LogSettingsText(const LogSettings& settings);
