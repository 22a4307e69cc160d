/*
 * Writes one log line per storage operation, however many changes it made. OnStorageChanged
 * gathers records by operation id in _pending, and the logger's own thread writes an entry once it
 * is old enough. _lock guards the pending entries, the wake flag and the log; the hub pointer has
 * a lock of its own in _hubLink, which the log's callback shares. When the log opens a new file,
 * the current connections are sent down the same path.
 */
#include "storage/key_storage_logger.h"

#include "core/base_brain.h"
#include "log/c_debug_log.h"
#include "os/ticks.h"
#include "storage/key_file_name.h"
#include "text/format.h"

namespace Storage {

namespace {

constexpr wchar_t kLogName[] = L"operation_log";
constexpr wchar_t kConnectionTypeId[] = L"Connection";

cmn::DateTime LocalNow() {
    cmn::DateTime now;
    now.SetLocalNow();
    return now;
}

} // namespace

std::shared_ptr<KeyStorageLogger> KeyStorageLogger::Create() {
    return Create(Settings{});
}

// Start calls weak_from_this, which gives an empty pointer unless a shared_ptr owns the logger;
// the new-file callback would then log nothing.
std::shared_ptr<KeyStorageLogger> KeyStorageLogger::Create(Settings settings) {
    return std::make_shared<KeyStorageLogger>(std::move(settings));
}

KeyStorageLogger::~KeyStorageLogger() {
    // The log may outlive the logger (GetLog); its callback then reaches no hub.
    DetachHub();
    // The flag falls before the wake-up, so the thread sees it when it wakes. The join is done
    // without _lock, which the thread needs to leave its wait.
    const bool started = _running.exchange(false);
    {
        std::lock_guard lock(_lock);
        _wake = true;
    }
    _wakeUp.notify_all();
    if (started && _thread.joinable())
        _thread.join();
    // The handler holds a bare this, so the subscription ends before the members it uses are
    // cleared.
    if (_store)
        _store->Unsubscribe(_subscription);
    // Operations of the last moments are not written; the log writes what it has queued.
    _pending.clear();
    _log.reset();
    _store.reset();
}

// A second call, or one without a store, changes nothing. The log is created before the
// subscription and the thread, since _WriteDue uses it without a test.
void KeyStorageLogger::Start(Core::BaseBrain* hub, std::shared_ptr<IKeyStorage> store,
                             const std::wstring& directory) {
    std::lock_guard lock(_lock);
    if (_running || !store)
        return;
    {
        std::lock_guard hubLock(_hubLink->lock);
        _hubLink->hub = hub;
    }
    _store = std::move(store);
    CDebugLog::Options options;
    options.logFolderPath = directory;
    options.debugLogName = kLogName;
    options.logSegmentSize = _settings.logSegmentSize;
    options.totalBytesLimit = _settings.totalBytesLimit;
    options.maxDaysKeepAlive = 30;
    options.loggingLevel = 2;
    options.timeLogging = false;
    options.threadIdLogging = false;
    options.useFilesFilter = false;
    options.entriesPerMinute = 10000;
    options.writeToDisk = true;
    _log = CDebugLog::Create(options);
    std::weak_ptr<KeyStorageLogger> self = weak_from_this();
    // The callback keeps its own copy of the link and only a weak pointer to the logger; a shared
    // one would form a cycle through the log. The hand-over to the hub keeps
    // _LogCurrentConnection, which takes _lock, off the calling thread.
    _log->AddNewFileCallback([link = _hubLink, self] {
        std::lock_guard hubLock(link->lock);
        if (!link->hub)
            return;
        link->hub->DoVoidFuncAsync([self] {
            if (const std::shared_ptr<KeyStorageLogger> logger = self.lock())
                logger->_LogCurrentConnection();
        });
    });
    _subscription = _store->SubscribeAll([this](const NotifyList& records) { OnStorageChanged(records); });
    // Set before the thread starts, or its loop could end at once.
    _running = true;
    _thread = std::thread([this] { _ThreadProc(); });
}

// The callback holds the same lock while it uses the hub, so once this returns no callback is
// still using the old pointer.
void KeyStorageLogger::DetachHub() {
    std::lock_guard lock(_hubLink->lock);
    _hubLink->hub = nullptr;
}

std::shared_ptr<CDebugLog> KeyStorageLogger::GetLog() {
    std::lock_guard lock(_lock);
    return _log;
}

void KeyStorageLogger::OnStorageChanged(const NotifyList& records) {
    {
        std::lock_guard lock(_lock);
        for (const NotifyStruct& record : records) {
            if (!record.operationInfo)
                continue;
            // The first change fixes the time and the age; later ones only add records. With a
            // delay of 500 ms, changes at 0 and 300 ms make a line due at 500, not 800. A change
            // that comes after the line was written opens a new entry.
            auto it = _pending.find(record.operationInfo->id);
            if (it == _pending.end()) {
                PendingEntry entry;
                entry.id = record.operationInfo->id;
                entry.firstChange = _settings.localTime ? _settings.localTime() : LocalNow();
                entry.ticks = os::GetTicks();
                it = _pending.emplace(entry.id, std::move(entry)).first;
            }
            it->second.records.push_back(record);
        }
        _wake = true;
    }
    _wakeUp.notify_all();
}

void KeyStorageLogger::_ThreadProc() {
    while (_running) {
        std::unique_lock lock(_lock);
        // The timeout matters as much as the wake-up: an entry is usually too young when its own
        // change wakes the thread, and a later round finds it due.
        _wakeUp.wait_for(lock, _settings.wakeInterval, [this] { return _wake; });
        _wake = false;
        // Tested again after the wait, so that the destructor's wake-up writes nothing more.
        if (!_running)
            break;
        _WriteDue(os::GetTicks());
    }
}

// The caller holds _lock. Entries were stamped under it before now was read, so the unsigned
// difference does not wrap as long as the ticks do not run backwards.
void KeyStorageLogger::_WriteDue(uint64_t now) {
    const uint64_t delay = os::MsToTicks(static_cast<uint64_t>(_settings.delay.count()));
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (now - it->second.ticks < delay) {
            ++it;
            continue;
        }
        _log->Write(_FormatLine(it->second));
        it = _pending.erase(it);
    }
}

std::wstring KeyStorageLogger::_FormatLine(const PendingEntry& entry) {
    wchar_t time[cmn::DateTime::kTextSize];
    entry.firstChange.FormatDateTime(time, L'/', L':', L' ');
    // An entry has at least one record, because OnStorageChanged adds it under the same lock that
    // creates the entry. The first record speaks for the whole operation.
    const OperationInfo& operation = *entry.records.front().operationInfo;
    // A line end inside a field would forge a line of its own.
    return Format(L"%ls @ %ls @ %ls @ %ls", time, EscapeControlCharacters(operation.initiator),
                  EscapeControlCharacters(operation.operation), EscapeControlCharacters(operation.details));
}

void KeyStorageLogger::_LogCurrentConnection() {
    std::shared_ptr<IKeyStorage> store;
    {
        // Only the pointer is taken under _lock; OnStorageChanged locks it again below.
        std::lock_guard lock(_lock);
        store = _store;
    }
    if (!store)
        return;
    KeyValueList entries;
    store->GetEntriesByType(entries, kConnectionTypeId);
    NotifyList records;
    for (const auto& [key, value] : entries) {
        OperationInfoPtr operation = NewOperationInfo();
        operation->initiator = L"System";
        operation->operation = L"CurrentConnection";
        // A value that cannot be turned into JSON still gets its line, with empty details rather
        // than half a text.
        try {
            JSON::Value envelope;
            value->ToJson(envelope, nullptr);
            envelope.ToText(operation->details);
        } catch (const JSON::Exception&) {
            operation->details.clear();
        }
        NotifyStruct& record = records.emplace_back();
        record.typeId = kConnectionTypeId;
        record.key = key;
        record.newValue = value;
        record.operationInfo = operation;
    }
    if (!records.empty())
        OnStorageChanged(records);
}

} // namespace Storage
