/*
 * Compares the calling thread with the allowed one before passing a store call on to the inner
 * store. Each method defined here calls CheckThread first and then delegates, whatever the check
 * found. The allowed id is the only state added to the inner store's; it is atomic because it may
 * be set while other threads are calling.
 */
#include "storage/key_storage_self_check.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "platform/current_thread.h"
#include "storage/key_storage.h"

namespace Storage {

std::shared_ptr<KeyStorageSelfCheck> KeyStorageSelfCheck::Create() {
    return std::make_shared<KeyStorageSelfCheck>(KeyStorage::Create());
}

// With allowed id 41, a call from thread 41 returns early and a call from thread 57 goes on to the
// log.
void KeyStorageSelfCheck::CheckThread() {
    // Read once, so both comparisons use the same id even if another thread clears it in between.
    const int32_t allowed = _storageQueueThreadId;
    if (allowed == 0 || allowed == static_cast<int32_t>(os::GetCurrentThreadId()))
        return;
    // Reached only on a mismatch. The log may be null, and a negative logging level suppresses the
    // message.
    std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog();
    if (log && log->GetLoggingLevel() >= 0)
        log->Write("_storageQueueThreadId == cur_thread_id");
}

ValuePtr KeyStorageSelfCheck::Get(const std::wstring& key) {
    CheckThread();
    return _inner->Get(key);
}

bool KeyStorageSelfCheck::GetByType(ValueList& out, const std::wstring& typeId) {
    CheckThread();
    return _inner->GetByType(out, typeId);
}

// The by-value arguments are moved on, so this layer adds no further copy of the shared pointers.
void KeyStorageSelfCheck::Set(const std::wstring& key, ValuePtr value, OperationInfoPtr operation) {
    CheckThread();
    _inner->Set(key, std::move(value), std::move(operation));
}

void KeyStorageSelfCheck::SetMany(KeyValueList entries, OperationInfoPtr operation) {
    CheckThread();
    _inner->SetMany(std::move(entries), std::move(operation));
}

void KeyStorageSelfCheck::SetSilently(const std::wstring& key, ValuePtr value) {
    CheckThread();
    _inner->SetSilently(key, std::move(value));
}

// The handler is passed on unwrapped: the subscribing call is checked, later calls of the handler
// are not.
SubscriptionHandle KeyStorageSelfCheck::SubscribeKey(const std::wstring& key, ChangeHandler handler) {
    CheckThread();
    return _inner->SubscribeKey(key, std::move(handler));
}

SubscriptionHandle KeyStorageSelfCheck::SubscribeType(const std::wstring& typeId, ChangeHandler handler) {
    CheckThread();
    return _inner->SubscribeType(typeId, std::move(handler));
}

SubscriptionHandle KeyStorageSelfCheck::SubscribeAll(ChangeHandler handler) {
    CheckThread();
    return _inner->SubscribeAll(std::move(handler));
}

bool KeyStorageSelfCheck::Unsubscribe(SubscriptionHandle handle) {
    CheckThread();
    return _inner->Unsubscribe(handle);
}

uint64_t KeyStorageSelfCheck::Count() {
    CheckThread();
    return _inner->Count();
}

bool KeyStorageSelfCheck::IsEmpty() {
    CheckThread();
    return _inner->IsEmpty();
}

void KeyStorageSelfCheck::Clear() {
    CheckThread();
    _inner->Clear();
}

void KeyStorageSelfCheck::DeleteAllValues() {
    CheckThread();
    _inner->DeleteAllValues();
}

// One check covers the whole walk; it is not repeated for each entry f receives.
void KeyStorageSelfCheck::ForEach(const ForEachFunction& f) {
    CheckThread();
    _inner->ForEach(f);
}

} // namespace Storage
