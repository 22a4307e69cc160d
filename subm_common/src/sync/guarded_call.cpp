#include "sync/guarded_call.h"

#include "error/err_info.h"
#include "text/format.h"
#include "text/utf8.h"

namespace Sync {

void ReportHandlerException(const char* method, int32_t eventId, const char* what) noexcept {
    try {
        const std::wstring text = what ? cmn::FromUtf8(what) : std::wstring(L"unknown exception");
        ErrInfo failure(method, __FILE__, __LINE__);
        failure.SetErrStr(Format(L"Exception in the handling of event %d: %ls", eventId, text));
        // Dropped unhandled: the failure writes itself to the default log.
    } catch (...) {
    }
}

} // namespace Sync
