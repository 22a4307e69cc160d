/*
 * Runs an application's events on one worker thread and wires up its key store. Posted events pass
 * through the queue to OnEvent, and Send calls the handlers registered under the event's id.
 * Functions handed over by other threads take the same path, wrapped in an event whose handler the
 * constructor subscribes. The store is loaded during construction, before Start launches the
 * worker; Stop ends the worker and closes the queue before the stopping event is sent directly.
 */
#include "core/base_brain.h"

#include "cmn/dcheck.h"
#include "core/sync_call.h"
#include "env/environment.h"
#include "fs/fs_holder.h"
#include "fs/module_path.h"
#include "fs/normalize_path.h"
#include "fs/path.h"
#include "log/debug_log.h"
#include "platform/current_thread.h"
#include "storage/key_storage_proxy.h"
#include "storage/key_storage_self_check.h"
#include "sync/do_void_func_event.h"
#include "sync/guarded_call.h"

namespace Core {

namespace {

fs::FSHolder g_fsHolder;

std::wstring ProgramDirectory() {
    return fs::ParentPath(fs::GetModulePath(true, false));
}

} // namespace

BaseBrain::BaseBrain(const BaseBrainConfig& config) : BaseBrain(config, CreateStorageServices()) {}

BaseBrain::BaseBrain(const BaseBrainConfig& config, StorageServices services)
    : _log(GetEnvironment()->GetLog()), _eventQueue(std::make_unique<Sync::EventQueue>()) {
    _keyStorage = Storage::KeyStorageSelfCheck::Create();
    _keyStorageProxy = Storage::KeyStorageProxy::Create(_keyStorage, this);
    _keyStorageFiler = std::move(services.filer);
    _keyStorageLogger = std::move(services.logger);
    _eventQueue->AddListener(this);
    _eventQueue->SetThreadStartHandler([this] { OnQueueThreadStart(); });
    // The worker starts only in Start, so anything posted during this set-up waits in the queue,
    // and subscribing afterwards loses nothing.
    _SetUpStorage(config);
    Subscribe(Sync::kDoVoidFuncEventId, [this](const Sync::Event& event) { RunDoVoidFunc(event); });
}

BaseBrain::~BaseBrain() {
    // Waits for a new-file callback of the operation log that is posting; none reaches the hub after.
    if (_keyStorageLogger)
        _keyStorageLogger->DetachHub();
    // From here on posts are dropped, so callers waiting in DoVoidFuncSync (the filer's writer among
    // them) return before the filer joins its writer.
    _eventQueue->Close();
    if (_keyStorageFiler)
        _keyStorageFiler->RemoveStorage(_storageIndex);
    _keyStorageLogger.reset();
    // Destroyed before the handler table, so no queued event can be delivered while the members
    // below are torn down.
    _eventQueue.reset();
    LogAtLevel(_log, 1, L"BaseBrain object deleted");
    _handlers.clear();
    // Only forgets the pointers; Deinit is what deletes the controllers, so it has to run before
    // destruction.
    _controllers.clear();
    _keyStorageFiler.reset();
    _keyStorageProxy.reset();
    _keyStorage.reset();
    _log.reset();
}

void BaseBrain::_SetUpStorage(const BaseBrainConfig& config) {
    const std::wstring base = config.baseDirectory.empty() ? ProgramDirectory() : config.baseDirectory;
    _storageDirectory = fs::JoinPath(base, config.storageDirectoryName);
    fs::NormalizePath(_storageDirectory);
    const std::wstring backupDirectory = fs::JoinPath(_storageDirectory, L"backup");
    const std::wstring editDirectory = fs::JoinPath(base, config.editDirectoryName);
    std::wstring operationLogDirectory = base + L"/operation_log";
    fs::NormalizePath(operationLogDirectory);

    fs::IFS& files = fs::GetFS();
    files.CreateDirectory(_storageDirectory);
    files.CreateDirectory(backupDirectory);
    files.CreateDirectory(operationLogDirectory);

    // The filer and the logger are both optional; without a filer no key files are loaded and
    // _storageIndex stays 0.
    if (_keyStorageFiler) {
        _storageIndex = _keyStorageFiler->AddStorage(_keyStorage, _storageDirectory, backupDirectory,
                                                     editDirectory, _keyStorageProxy);
        _keyStorageFiler->Reload(_storageIndex);
    }
    if (_keyStorageLogger)
        _keyStorageLogger->Start(this, _keyStorage, operationLogDirectory);
    // The order load, clear, initial values matters: initial values survive clearStorage and are
    // applied over what the key files held.
    if (config.clearStorage)
        _keyStorage->DeleteAllValues();
    if (!config.initialValues.empty())
        _keyStorage->SetMany(config.initialValues, nullptr);
}

void BaseBrain::OnEvent(const Sync::EventPtr& event) {
    Send(event);
}

ErrInfo BaseBrain::Init() {
    return ERR_INFO("Core::BaseBrain::Init");
}

void BaseBrain::Deinit() {
    DCHECK(_OnHubThreadOrStopped());
    // Handlers go first so that none can be left referring to a deleted controller. This also
    // removes the constructor's subscription for queued functions, so one delivered later would
    // find no handler and not run.
    _handlers.clear();
    for (auto& [id, controller] : _controllers)
        delete controller;
    _controllers.clear();
}

ErrInfo BaseBrain::Start() {
    _eventQueue->Start();
    // Posted rather than sent, so its handlers run on the hub thread, behind events queued before
    // Start.
    Post(std::make_shared<Sync::Event>(Sync::kBrainStartedEventId));
    return ERR_INFO("Core::BaseBrain::Start");
}

void BaseBrain::Stop() {
    // The worker cannot wait for its own end, so a call from it is refused and the hub keeps
    // running.
    if (_OnHubThread()) {
        ErrInfo failure = ERR_INFO("Core::BaseBrain::Stop");
        failure.SetErrStr(L"Stop called on the hub thread");
        return;
    }
    _eventQueue->Stop(true);
    // Also closes a queue that never ran, so that nobody waits for what it holds.
    _eventQueue->Close();
    // Done once the worker has ended and before the stopping event, whose handlers may use the
    // store on this thread.
    if (auto* check = dynamic_cast<Storage::KeyStorageSelfCheck*>(_keyStorage.get()))
        check->SetStorageQueueThreadId(0);
    const Sync::EventPtr stopping = std::make_shared<Sync::Event>(Sync::kBrainStoppingEventId);
    // Sent directly because the closed queue would drop a post.
    Sync::RunGuarded("Core::BaseBrain::Stop", Sync::kBrainStoppingEventId, [&] { Send(stopping); });
}

void BaseBrain::Subscribe(uint32_t eventId, Sync::EventHandler handler) {
    DCHECK(_OnHubThreadOrStopped());
    _handlers[eventId].push_back(std::move(handler));
}

// Runs the handlers synchronously on the calling thread, in subscription order. A null event or an
// id without handlers is ignored, and an exception from one handler leaves Send before the later
// ones run.
void BaseBrain::Send(const Sync::EventPtr& event) {
    if (!event)
        return;
    const auto it = _handlers.find(static_cast<uint32_t>(event->GetId()));
    if (it == _handlers.end())
        return;
    for (const Sync::EventHandler& handler : it->second)
        handler(*event);
}

void BaseBrain::Post(const Sync::EventPtr& event) {
    _Enqueue(event);
}

void BaseBrain::_Enqueue(const Sync::EventPtr& event) {
    _eventQueue->OnEvent(event);
}

void BaseBrain::DoVoidFuncAsync(std::function<void()> f) {
    DCHECK(f);
    _Enqueue(std::make_shared<Sync::DoVoidFuncEvent>(std::move(f)));
}

void BaseBrain::DoVoidFuncSync(std::function<void()> f) {
    DCHECK(f);
    // Queuing from the hub thread would make it wait for work that only it can run.
    if (_OnHubThread()) {
        f();
        return;
    }
    // Fixed before queuing, so time spent behind other events counts towards the timeout.
    const auto deadline = SyncCall::Clock::now() + std::chrono::milliseconds(_replyTimeoutMs.load());
    // Shared ownership lets the queued function and this waiter each use the call state, whichever
    // finishes last.
    auto call = std::make_shared<SyncCall>(std::move(f));
    // The event is released here when the queue drops it, which ends the wait at once.
    _Enqueue(std::make_shared<Sync::DoVoidFuncEvent>(SyncCall::MakeQueuedFunction(call)));
    if (call->WaitUntil(deadline))
        return;
    {
        // The inner scope ends this error record before GiveUp deals with a function that may
        // already be running.
        ErrInfo timeout = ERR_INFO("Core::BaseBrain::DoVoidFuncSync");
        timeout.SetErrStr(L"Reply timeout");
    }
    call->GiveUp();
}

void BaseBrain::OnQueueThreadStart() {
    // The cast gives null when the store is not the self-checking kind, and the thread id is then
    // not needed.
    if (auto* check = dynamic_cast<Storage::KeyStorageSelfCheck*>(_keyStorage.get()))
        check->SetStorageQueueThreadId(static_cast<int32_t>(os::GetCurrentThreadId()));
}

void BaseBrain::RunDoVoidFunc(const Sync::Event& event) {
    // The unchecked cast relies on every event sent under kDoVoidFuncEventId being a
    // DoVoidFuncEvent.
    static_cast<const Sync::DoVoidFuncEvent&>(event).GetFunc()();
}

bool BaseBrain::_OnHubThreadOrStopped() {
    // GetHubThreadId also gives 0 when the queue is gone, and the short circuit then keeps
    // _OnHubThread from dereferencing it.
    return GetHubThreadId() == 0 || _OnHubThread();
}

bool BaseBrain::_OnHubThread() {
    return _eventQueue->GetThreadId() == os::GetCurrentThreadId();
}

} // namespace Core
