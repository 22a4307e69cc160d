#pragma once

#include <memory>
#include <string>

namespace Storage {

// The origin of a change, shared by all change records of one operation. Filled by its creator before
// it reaches the store and never changed afterwards.
struct OperationInfo {
    std::wstring id;        // text of a new identifier
    std::wstring initiator; // "System" for the program's own changes
    std::wstring operation; // qualified method name or a short word
    std::wstring details;
};

using OperationInfoPtr = std::shared_ptr<OperationInfo>;

// A fresh id; initiator, operation and details empty.
OperationInfoPtr NewOperationInfo();
// A fresh id, the initiator "System" and the given operation.
OperationInfoPtr NewSystemOperationInfo(const std::wstring& operation);

} // namespace Storage
