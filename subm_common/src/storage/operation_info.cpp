/*
 * Creates operation records, each identified by the text of a newly generated UUID.
 */
#include "storage/operation_info.h"

#include "cmn/uuid.h"

namespace Storage {

OperationInfoPtr NewOperationInfo() {
    cmn::Uuid uuid;
    cmn::NewUuid(uuid);
    wchar_t text[cmn::kUuidTextSize];
    auto info = std::make_shared<OperationInfo>();
    // The id string holds its own copy, so the local buffer may go out of scope.
    info->id = cmn::UuidToString(uuid, text);
    return info;
}

OperationInfoPtr NewSystemOperationInfo(const std::wstring& operation) {
    OperationInfoPtr info = NewOperationInfo();
    info->initiator = L"System";
    info->operation = operation;
    return info;
}

} // namespace Storage
