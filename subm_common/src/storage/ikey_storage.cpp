/*
 * Collects the entries of one type by walking the whole store, whose ForEach gives them in key
 * order.
 */
#include "storage/ikey_storage.h"

namespace Storage {

bool IKeyStorage::GetEntriesByType(KeyValueList& out, const std::wstring& typeId) {
    ForEach([&](const std::wstring& key, ValuePtr value) {
        if (value->GetTypeId() == typeId)
            out.emplace_back(key, std::move(value));
        return true;
    });
    return !out.empty();
}

} // namespace Storage
