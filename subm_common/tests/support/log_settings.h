#pragma once

#include "log/debug_log.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Changes the level and streams of the environment's log for the life of the object, then puts back
// what was there before, so that a test leaves no log settings to the next test of its process.
class LogSettings final {
public:
    LogSettings();
    ~LogSettings();
    LogSettings(const LogSettings&) = delete;
    LogSettings& operator=(const LogSettings&) = delete;

    void SetLevel(int32_t level);
    void EnableStream(const std::wstring& id);

private:
    std::shared_ptr<IDebugLog> _log;
    int32_t _level;
    // Each stream changed, with whether it was enabled before.
    std::vector<std::pair<std::wstring, bool>> _streams;
};

} // namespace test
