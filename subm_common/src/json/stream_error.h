#pragma once

#include "error/err_info.h"

namespace JSON {

// Receives the failures that a GetNext call cannot hand to its caller, every one after the first.
// Without a sink such a failure is dropped unhandled and reports itself to the debug log.
class IStreamErrorSink {
public:
    virtual ~IStreamErrorSink() = default;
    virtual void OnDroppedError(ErrInfo& error) = 0;
};

} // namespace JSON
