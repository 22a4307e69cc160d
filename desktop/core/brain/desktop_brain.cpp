/*
 * Keeps the desktop's voice chain in step with the stored records and puts its controllers
 * together. The constructor makes the network parts, fills in missing records and only then
 * subscribes to three of them, so its own first writes do not come back as changes. From then on
 * the store drives the voice client: a connection state resets or stops voice, preferences select
 * devices and audio settings set the mutes. In the other direction, voice input and device results
 * leave as events posted through the brain. Init adds the message controller, whose writes to the
 * connection state start this chain.
 */
#include "brain/desktop_brain.h"

#include "client/abonent_json_client.h"
#include "controller/desktop_server_message_controller.h"
#include "env/environment.h"
#include "gui/gui_controller_factory.h"
#include "log/debug_log.h"
#include "media/desktop_rtp_audio_client.h"
#include "platform/identity.h"
#include "records/record_change.h"
#include "records/record_types.h"
#include "rtp/rtp_payload_type.h"
#include "storage/typed_values.h"
#include "sync/event.h"
#include "sync/event_ids.h"
#include "text/format.h"

#include <functional>
#include <limits>

namespace BrvDesktop {
namespace {

// Stores a new record under key unless one of its type is there already.
template <typename Stored>
std::shared_ptr<const Stored> EnsureStored(Storage::IKeyStorage& storage, const std::wstring& key,
                                           const wchar_t* operation,
                                           const std::function<void(Stored&)>& initialise = {}) {
    if (auto stored = Storage::GetValue<Stored>(storage, key))
        return stored;
    auto fresh = std::make_shared<Stored>();
    // Defaults go in before Set, because Set receives the same object that is returned, and from
    // then on callers see it as const.
    if (initialise)
        initialise(*fresh);
    storage.Set(key, fresh, Storage::NewSystemOperationInfo(operation));
    return fresh;
}

constexpr int kMonoChannels = 1;
constexpr int32_t kErrorLevel = 0;

// Only a rate with a mono payload type can be sent; any other would size the chain from nonsense.
bool IsVoiceRate(uint32_t rate) {
    // The limit is tested before the cast, so a rate such as 3000000000, which does not fit a
    // 32-bit int, is refused without reaching the payload lookup.
    return rate <= static_cast<uint32_t>(std::numeric_limits<int>::max()) &&
           Network::RtpPayloadTypeFor(static_cast<int>(rate), kMonoChannels) != 0;
}

} // namespace

DesktopBrainParts DesktopBrain::DefaultParts() {
    DesktopBrainParts parts;
    parts.createServerClient = [](Sync::IEventSender* owner, std::shared_ptr<Network::INetManager> manager) {
        return BrvClient::CreateAbonentJsonClient(owner, std::move(manager));
    };
    parts.createAudioClient = [] { return std::make_unique<Media::DesktopRtpAudioClient>(); };
    parts.createGuiController = CreateGuiController;
    return parts;
}

DesktopBrain::DesktopBrain(const Core::BaseBrainConfig& config) : DesktopBrain(config, DefaultParts()) {}

DesktopBrain::DesktopBrain(const Core::BaseBrainConfig& config, DesktopBrainParts parts)
    : Core::BaseBrain(config), _parts(std::move(parts)) {
    // Has to come before _EnsureRecords, which makes the first typed reads and writes of the
    // store.
    EnsureRecordTypesRegistered();
    _log = GetEnvironment()->GetLog();
    _hostName = os::GetComputerName();
    _userName = os::GetUserName();
    _userAtHost = os::GetUserAtHost();
    // The connection state describes a live link and means nothing to a later run, so the filer is
    // told to leave it out.
    if (_keyStorageFiler)
        _keyStorageFiler->ExcludeKey(0, DesktopConnectionStateKey());
    _LogLifecycle(L"Created");
    _netManager.reset(Network::CreateNetManager(L"DesktopIntercomClientNetmanager", true));
    // The brain passes itself as the event sender and shares its net manager. With an empty
    // factory _serverClient stays null, which the message controller checks for before it uses its
    // copy.
    if (_parts.createServerClient)
        _serverClient = _parts.createServerClient(this, _netManager);
    _EnsureRecords();
    _keyStorage->SubscribeKey(DesktopConnectionStateKey(),
                              [this](const Storage::NotifyList& c) { _OnConnectionStateChanged(c); });
    _keyStorage->SubscribeKey(AudioConfigKey(),
                              [this](const Storage::NotifyList& c) { _OnAudioConfigChanged(c); });
    _keyStorage->SubscribeKey(UserPreferencesKey(),
                              [this](const Storage::NotifyList& c) { _OnUserPreferencesChanged(c); });
    if (_log)
        _log->Write(L"DesktopBrain initialized");
}

DesktopBrain::~DesktopBrain() {
    _LogLifecycle(L"Destroyed");
    // The parts go in the reverse order of their making. The voice client is first because its
    // input callback captures this and posts through the brain; the net manager is last because
    // the server client was built on it.
    _audioClient.reset();
    _serverClient.reset();
    _netManager.reset();
}

void DesktopBrain::_LogLifecycle(const wchar_t* what) {
    LogAtLevel(_log, 1, _prefix + what);
}

void DesktopBrain::_EnsureRecords() {
    Storage::IKeyStorage& storage = *_keyStorage;
    // The defaults are built from the host and user names, so the constructor must have read those
    // before this call.
    EnsureStored<DesktopConfigValue>(
        storage, DesktopConfigKey(), L"DesktopBrain::CreateNewConfig",
        [this](DesktopConfigValue& c) { c.SetDefaults(_hostName, _userAtHost); });
    const auto preferences = EnsureStored<UserPreferencesValue>(storage, UserPreferencesKey(),
                                                                L"DesktopBrain::CreateNewUserPreferences");
    // Created before the devices and mutes are applied below. Without a voice client the records
    // are still made, and only the calls on it are skipped.
    if (_parts.createAudioClient)
        _audioClient = _parts.createAudioClient();
    // Nothing is announced here: controllers are not registered until Init, so they read this
    // first result through InputDeviceOk and OutputDeviceOk.
    _SelectDevices(*preferences, false);
    if (_audioClient)
        _audioClient->SetSampleMixEnabled(false);
    const auto audio =
        EnsureStored<AudioConfigValue>(storage, AudioConfigKey(), L"DesktopBrain::CreateNewAudioConfig");
    if (_audioClient) {
        _audioClient->SetInputMuted(audio->InputMuted);
        _audioClient->SetOutputMuted(audio->OutputMuted);
        _audioClient->SetRtpInputCallback([this](Network::RtpInputEvent e) { _OnRtpInputEvent(e); });
    }
    EnsureStored<AppWindowPropertiesValue>(storage, AppWindowPropertiesKey(),
                                           L"DesktopBrain::CreateNewAppWindowProperties");
    EnsureStored<AbonentsLocalDataValue>(storage, AbonentsLocalDataKey(),
                                         L"DesktopBrain::CreateNewAbonentsLocalData");
}

// Selects both devices; with announce, a changed result is posted as a device state event.
void DesktopBrain::_SelectDevices(const UserPreferences& preferences, bool announce) {
    if (!_audioClient)
        return;
    // Both devices are tried whatever the other's result, so a missing microphone does not keep
    // the speakers from being selected.
    const bool in = _audioClient->SetInputDevice(preferences.InputAudioDevice).IsOk();
    const bool out = _audioClient->SetOutputDevice(preferences.OutputAudioDevice).IsOk();
    // Only a change of result is posted. The flag starts as false, so a first selection that fails
    // changes nothing; a later success turns it to true and posts true once, and selecting another
    // working device after that posts nothing.
    if (in != _inputDeviceOk) {
        _inputDeviceOk = in;
        if (announce)
            Post(std::make_shared<Sync::EventData<Sync::kInputDeviceStateEventId, bool>>(in));
    }
    if (out != _outputDeviceOk) {
        _outputDeviceOk = out;
        if (announce)
            Post(std::make_shared<Sync::EventData<Sync::kOutputDeviceStateEventId, bool>>(out));
    }
}

ErrInfo DesktopBrain::Init() {
    _LogLifecycle(L"Initialization");
    ErrInfo result = Core::BaseBrain::Init();
    // A failed base initialisation returns before any controller is made.
    if (!result.IsOk())
        return result;
    // The message controller first: its handler of the start event runs before the GUI's.
    _Register(new DesktopServerMessageController(this, _serverClient));
    // The factory is given the same id that GetGuiController looks up later; a null result is
    // ignored by _Register.
    if (_parts.createGuiController)
        _Register(_parts.createGuiController(this, kGuiControllerId));
    return ERR_INFO("BrvDesktop::DesktopBrain::Init");
}

// Takes ownership of the controller. One with id 0 or an id already in the map is deleted here and
// the earlier one stays, so a caller must not use its pointer after the call.
void DesktopBrain::_Register(Core::BaseController* controller) {
    if (!controller)
        return;
    const int32_t id = controller->GetId();
    if (id == 0 || _controllers.count(id) != 0) {
        delete controller;
        return;
    }
    _controllers[id] = controller;
}

ErrInfo DesktopBrain::Start() {
    _LogLifecycle(L"Start");
    ErrInfo result = Core::BaseBrain::Start();
    if (!result.IsOk())
        return result;
    return ERR_INFO("BrvDesktop::DesktopBrain::Start");
}

void DesktopBrain::Stop() {
    _LogLifecycle(L"Stop");
    Core::BaseBrain::Stop();
}

void DesktopBrain::Deinit() {
    _LogLifecycle(L"De-initialization");
    // Voice stops while the base brain, which its input callback posts to, has not yet been
    // deinitialised.
    if (_audioClient)
        _audioClient->Stop(true);
    Core::BaseBrain::Deinit();
}

IGuiController* DesktopBrain::GetGuiController() {
    const auto it = _controllers.find(kGuiControllerId);
    // The map holds base controllers, so the cast finds the GUI interface; the result is null when
    // no GUI controller was registered or it lacks that interface.
    return it == _controllers.end() ? nullptr : dynamic_cast<IGuiController*>(it->second);
}

void DesktopBrain::_OnConnectionStateChanged(const Storage::NotifyList& changes) {
    std::shared_ptr<const DesktopConnectionStateValue> oldState, newState;
    if (!FirstChange(changes, oldState, newState) || !_audioClient)
        return;
    // Tested before the comparison below, so a removed or disconnected state stops voice even if
    // nothing else in it differs.
    if (!newState || !newState->ConnectedToServer) {
        _audioClient->Stop(false);
        return;
    }
    // Writing an equal state again must not reset a running voice chain.
    if (!Changed<DesktopConnectionState>(oldState, newState))
        return;
    const auto config = Storage::GetValue<DesktopConfigValue>(*_keyStorage, DesktopConfigKey());
    if (!config)
        return;
    // The rate comes from the server's connect message, so it is checked before the chain is built
    // on it.
    if (!IsVoiceRate(newState->SamplingRate)) {
        _audioClient->Stop(false);
        LogAtLevel(_log, kErrorLevel,
                   Format(L"%lsSampling rate %u has no voice payload type; voice stopped", _prefix,
                          newState->SamplingRate));
        return;
    }
    BrevantCommon::ClientRtpParams params;
    params.ClientIpAddress1 = newState->ClientIpAddr1;
    params.ClientIpAddress2 = newState->ClientIpAddr2;
    params.ClientPort = newState->ClientRtpPort;
    params.ServerPort = newState->ActiveServerRtpPort;
    params.ServerIpAddress1 = newState->ActiveServerIpAddr1;
    params.ServerIpAddress2 = newState->ActiveServerIpAddr2;
    params.SamplingRate = newState->SamplingRate;
    params.RtpQueueParams = BrevantCommon::RtpQueueParams();
    // Queue sizes and echo cancelling are read from the configuration only at this point; the
    // brain has no subscription to that record, so a change to them waits for the next connection
    // state that gets this far.
    _audioClient->ResetRtp(params, config->RecordQueueSizeMs, config->PlaybackQueueSizeMs,
                           config->EchoCancellerEnabled);
}

void DesktopBrain::_OnAudioConfigChanged(const Storage::NotifyList& changes) {
    std::shared_ptr<const AudioConfigValue> oldValue, newValue;
    if (!FirstChange(changes, oldValue, newValue) || !_audioClient ||
        !Changed<AudioConfig>(oldValue, newValue))
        return;
    _audioClient->SetInputMuted(newValue->InputMuted);
    _audioClient->SetOutputMuted(newValue->OutputMuted);
}

void DesktopBrain::_OnUserPreferencesChanged(const Storage::NotifyList& changes) {
    std::shared_ptr<const UserPreferencesValue> oldValue, newValue;
    if (!FirstChange(changes, oldValue, newValue) || !Changed<UserPreferences>(oldValue, newValue))
        return;
    // Controllers may be listening by now, so a changed device result is announced.
    _SelectDevices(*newValue, true);
}

void DesktopBrain::_OnRtpInputEvent(Network::RtpInputEvent event) {
    Post(std::make_shared<Sync::EventData<Sync::kRtpInputEventId, Network::RtpInputEvent>>(event));
}

} // namespace BrvDesktop
