/*
 * Remembers the log's level and stream switches and puts them back on destruction.
 */
#include "support/log_settings.h"

#include "env/environment.h"

namespace test {

LogSettings::LogSettings() : _log(GetEnvironment()->GetLog()), _level(_log->GetLoggingLevel()) {}

LogSettings::~LogSettings() {
    // Goes backwards so the oldest state wins: a stream enabled twice has saved off, then on, and
    // ends up off.
    for (auto it = _streams.rbegin(); it != _streams.rend(); ++it)
        _log->SetStreamEnabled(it->first, it->second);
    _log->SetLoggingLevel(_level);
}

void LogSettings::SetLevel(int32_t level) {
    _log->SetLoggingLevel(level);
}

void LogSettings::EnableStream(const std::wstring& id) {
    _streams.emplace_back(id, _log->SetStreamEnabled(id, true));
}

} // namespace test
