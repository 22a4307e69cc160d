#pragma once

#include "storage/notify_struct.h"
#include "storage/typed_values.h"

#include <memory>

namespace BrvDesktop {

// The first change of a list as old and new record of one type (a value of another type reads as none);
// false when the list is empty.
template <typename Stored>
bool FirstChange(const Storage::NotifyList& changes, std::shared_ptr<const Stored>& oldValue,
                 std::shared_ptr<const Stored>& newValue) {
    if (changes.empty())
        return false;
    oldValue = Storage::ValueCast<Stored>(changes.front().oldValue);
    newValue = Storage::ValueCast<Stored>(changes.front().newValue);
    return true;
}

// A change worth acting on: a new value that is not equal to the old one of the same type.
template <typename Record, typename Stored>
bool Changed(const std::shared_ptr<const Stored>& oldValue, const std::shared_ptr<const Stored>& newValue) {
    if (!newValue)
        return false;
    return !oldValue || !(static_cast<const Record&>(*oldValue) == static_cast<const Record&>(*newValue));
}

} // namespace BrvDesktop
