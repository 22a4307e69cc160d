/*
 * A log at level 2 takes texts of level 2, not 3.
 */
#include "log/debug_log.h"

void LogAtLevel(std::shared_ptr<IDebugLog> log, int32_t level, std::wstring text) {
    if (log && log->GetLoggingLevel() >= level)
        log->Write(text);
}
