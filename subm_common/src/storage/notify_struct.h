#pragma once

#include "storage/operation_info.h"
#include "storage/value_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Storage {

// One key's change as the store reports it. Copies share the values and the operation record.
struct NotifyStruct {
    std::wstring typeId; // the new value's, or the old value's when the key was deleted
    std::wstring key;
    ValuePtr oldValue; // null when the key did not exist
    ValuePtr newValue; // null when the key was deleted
    OperationInfoPtr operationInfo;
    // Rises with every change of one store, in the order the changes were made. A change made inside
    // a handler can reach later handlers before the change that caused it; of two records for one key
    // the one with the higher number holds the key's newer state.
    uint64_t sequence = 0;
};

using NotifyList = std::vector<NotifyStruct>;

} // namespace Storage
