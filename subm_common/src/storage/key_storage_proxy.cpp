/*
 * Wraps every store call in a lambda, has the hub run it against the target, and passes the result
 * back to the caller. The public methods hold no logic of their own: those with a result go
 * through _Run, the others through _RunVoid. The proxy's only state is the hub pointer and the
 * target, which its methods never change.
 */
#include "storage/key_storage_proxy.h"

#include "core/base_brain.h"

namespace Storage {

std::shared_ptr<KeyStorageProxy> KeyStorageProxy::Create(std::shared_ptr<IKeyStorage> target,
                                                         Core::BaseBrain* hub) {
    return std::make_shared<KeyStorageProxy>(std::move(target), hub);
}

// By-value arguments are copied inside the function, on the hub thread; the rest is used in place.
template <typename R, typename Op> R KeyStorageProxy::_Run(const Op& op) {
    // This local reference keeps the target alive until the call returns, whatever happens to the
    // proxy meanwhile.
    std::shared_ptr<IKeyStorage> target = _target;
    // Value-initialised, so an operation that did not run yields a null pointer, false or 0. R
    // must therefore be default-constructible and assignable.
    R result{};
    _hub->DoVoidFuncSync([&] { result = op(*target); });
    return result;
}

template <typename Op> void KeyStorageProxy::_RunVoid(const Op& op) {
    std::shared_ptr<IKeyStorage> target = _target;
    _hub->DoVoidFuncSync([&] { op(*target); });
}

ValuePtr KeyStorageProxy::Get(const std::wstring& key) {
    return _Run<ValuePtr>([&](IKeyStorage& s) { return s.Get(key); });
}

// The caller's own list is filled from the hub thread. False can also mean that the hub did not
// run the call; out is then untouched.
bool KeyStorageProxy::GetByType(ValueList& out, const std::wstring& typeId) {
    return _Run<bool>([&](IKeyStorage& s) { return s.GetByType(out, typeId); });
}

bool KeyStorageProxy::GetEntriesByType(KeyValueList& out, const std::wstring& typeId) {
    return _Run<bool>([&](IKeyStorage& s) { return s.GetEntriesByType(out, typeId); });
}

void KeyStorageProxy::Set(const std::wstring& key, ValuePtr value, OperationInfoPtr operation) {
    _RunVoid([&](IKeyStorage& s) { s.Set(key, value, operation); });
}

// The whole list goes over in one hub call, not one call per entry.
void KeyStorageProxy::SetMany(KeyValueList entries, OperationInfoPtr operation) {
    _RunVoid([&](IKeyStorage& s) { s.SetMany(entries, operation); });
}

void KeyStorageProxy::SetSilently(const std::wstring& key, ValuePtr value) {
    _RunVoid([&](IKeyStorage& s) { s.SetSilently(key, value); });
}

SubscriptionHandle KeyStorageProxy::SubscribeKey(const std::wstring& key, ChangeHandler handler) {
    return _Run<SubscriptionHandle>([&](IKeyStorage& s) { return s.SubscribeKey(key, handler); });
}

SubscriptionHandle KeyStorageProxy::SubscribeType(const std::wstring& typeId, ChangeHandler handler) {
    return _Run<SubscriptionHandle>([&](IKeyStorage& s) { return s.SubscribeType(typeId, handler); });
}

SubscriptionHandle KeyStorageProxy::SubscribeAll(ChangeHandler handler) {
    return _Run<SubscriptionHandle>([&](IKeyStorage& s) { return s.SubscribeAll(handler); });
}

bool KeyStorageProxy::Unsubscribe(SubscriptionHandle handle) {
    return _Run<bool>([&](IKeyStorage& s) { return s.Unsubscribe(handle); });
}

uint64_t KeyStorageProxy::Count() {
    return _Run<uint64_t>([](IKeyStorage& s) { return s.Count(); });
}

// False when the hub did not run the call, although Count() gives 0 in that case, so a false here
// does not prove that the store holds values.
bool KeyStorageProxy::IsEmpty() {
    return _Run<bool>([](IKeyStorage& s) { return s.IsEmpty(); });
}

void KeyStorageProxy::Clear() {
    _RunVoid([](IKeyStorage& s) { s.Clear(); });
}

void KeyStorageProxy::DeleteAllValues() {
    _RunVoid([](IKeyStorage& s) { s.DeleteAllValues(); });
}

// f runs on the hub thread, so whatever it captures must be usable there, and a long walk holds up
// the hub's other work.
void KeyStorageProxy::ForEach(const ForEachFunction& f) {
    _RunVoid([&](IKeyStorage& s) { s.ForEach(f); });
}

} // namespace Storage
