/*
 * Counts the failures since the last success and decides whether each result is reported with a
 * state text or silenced; a count of 0 stands for the good state.
 */
#include "error/error_state.h"

#include "text/format.h"

ErrorState::ErrorState(std::wstring name, cmn::WallClock clock)
    : _name(std::move(name)), _period(1, std::move(clock)) {}

ErrInfo& ErrorState::SetState(ErrInfo& result) {
    if (!result.IsOk()) {
        if (_errorCount == 0) {
            _errorCount = 1;
            // The period is measured from the first failure of a series.
            _period.Restart();
            result.AppendErrStr(
                Format(L"ErrState: Ok->Error, Info='%ls', ErrCount = %lu", _name, _errorCount));
        } else {
            ++_errorCount;
            if (_period.IsNewPeriod())
                result.AppendErrStr(
                    Format(L"ErrState: Error->Error, Info='%ls', ErrCount = %lu", _name, _errorCount));
            else
                result.SetChecked();
        }
    } else if (_errorCount > 0) {
        // Made and dropped unhandled: it reports itself.
        ERR_INFO("ErrorState::SetState")
            .SetErrStr(Format(L"ErrState: Error->OK, Info='%ls', ErrCount = %lu", _name, _errorCount));
        // Reset only after the report, which after three failures still says ErrCount = 3.
        _errorCount = 0;
    }
    return result;
}
