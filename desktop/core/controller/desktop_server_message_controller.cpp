/*
 * Translates between the servers' JSON messages and the desktop's stored records. The start event
 * starts the client and applies the configuration, which becomes a list of links; each link that
 * connects gets a login, and the server's connect message then fills the connection state that the
 * brain builds voice from. Setup and server mode messages amend that state, conversation lists are
 * passed on as events, and operator requests go out as actions. The applied links and their
 * identities are remembered, so that connects and messages from replaced links can be dropped.
 * Handlers change a copy of a stored record and set it back, which notifies its subscribers.
 */
#include "controller/desktop_server_message_controller.h"

#include "brain/desktop_brain.h"
#include "client/server_tcp_events.h"
#include "cmn/build_info.h"
#include "controller/desktop_events.h"
#include "env/environment.h"
#include "log/debug_log.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "net/json/i_json_tcp_connect.h"
#include "net/json/json_msg.h"
#include "records/record_types.h"
#include "storage/typed_values.h"
#include "sync/event_ids.h"
#include "text/format.h"

#include <algorithm>
#include <cmath>

namespace BrvDesktop {
namespace {

// Two separate scales that happen to share a number: the first is compared with a link's state in
// the client, the second with the mode in a server message.
constexpr uint32_t kLinkConnected = 2;
constexpr uint32_t kServerModeActive = 2;

// Copies a carried value into the state; a change (a NaN on either side counts as one) sets changed.
void Take(float value, float& field, bool& changed) {
    if (!(value == field))
        changed = true;
    field = value;
}

// Sets changed but does not clear it, so a run of calls collects whether any field differed, on
// top of what the caller passed in. For float arguments the plain overload above is chosen over
// this template.
template <typename T> void Take(T value, T& field, bool& changed) {
    if (value != field)
        changed = true;
    field = value;
}

// Only the first element counts, since the desktop logs in with one channel. An empty list, a NaN
// or a first value of -9999 or lower means that nothing was carried; -12.5 is carried.
bool FirstFloatCarried(const std::vector<float>& list) {
    return !list.empty() && list[0] > -9999.0f;
}

// Sets channel 0 of a per-channel list, growing an empty list to one element.
template <typename T> void SetFirst(std::vector<T>& list, T value) {
    if (list.empty())
        list.resize(1);
    list[0] = std::move(value);
}

} // namespace

// Only subscribes; the client is not started and the store is not touched until the start event
// arrives. The client pointer may be null, and then the records are still kept up while nothing is
// sent.
DesktopServerMessageController::DesktopServerMessageController(
    DesktopBrain* brain, std::shared_ptr<BrvClient::IAbonentJsonClient> client)
    : Core::BaseController(DesktopBrain::kServerMessageControllerId), _brain(brain),
      _log(GetEnvironment()->GetLog()), _client(std::move(client)) {
    // Read once, so switching the stream on or off later has no effect on this object.
    _verbose = _log && _log->IsStreamEnabled(L"DesktopServerMessageController");
    _brain->Subscribe(Sync::kBrainStartedEventId, [this](const Sync::Event&) { _Init(); });
    _brain->Subscribe(Sync::kBrainStoppingEventId, [this](const Sync::Event&) { _OnBrainStopping(); });
    _brain->Subscribe(Sync::kServerTcpConnectEventId,
                      [this](const Sync::Event& e) { _OnServerTcpConnect(e); });
    _brain->Subscribe(Sync::kServerTcpDisconnectEventId,
                      [this](const Sync::Event& e) { _OnServerTcpDisconnect(e); });
    _brain->Subscribe(Sync::kServerTcpMessageEventId, [this](const Sync::Event& e) { _OnServerMessage(e); });
    _brain->Subscribe(Sync::kSelfIntercomStateChangeRequestedEventId,
                      [this](const Sync::Event& e) { _OnSelfIntercomStateChangeRequested(e); });
    _Log(1, L"Created");
}

DesktopServerMessageController::~DesktopServerMessageController() {
    // The handler captures this and must not outlive it. The subscription is empty if the start
    // event never came.
    if (_configSubscription)
        _brain->_keyStorage->Unsubscribe(*_configSubscription);
    _client.reset();
    _Log(1, L"Destroyed");
}

void DesktopServerMessageController::_Log(int32_t level, const std::wstring& text) {
    LogAtLevel(_log, level, _prefix + text);
}

void DesktopServerMessageController::_Init() {
    _Log(1, L"Init JSON/TCP message controller");
    _StartConnectionEngine();
    // Makes sure a state record exists before any server speaks: _HandleServerConnect and the
    // setup branch of _OnServerMessage do nothing without one.
    _ResetRtpConnectionState();
    const auto config = _StoredConfig();
    // A second start event must not subscribe again, or each configuration change would be handled
    // twice.
    if (!_configSubscription)
        _configSubscription = _brain->_keyStorage->SubscribeKey(
            DesktopConfigKey(), [this](const Storage::NotifyList& c) { _OnDesktopConfigChanged(c); });
    // The subscription reports later changes only, so the configuration already stored is applied
    // by hand.
    _ApplyConfig(config.get());
}

void DesktopServerMessageController::_StartConnectionEngine() {
    if (!_client)
        return;
    ErrInfo started = _client->Start();
    if (started.IsOk()) {
        _Log(2, L"JSON/TCP connections engine started OK");
        return;
    }
    // The failure ends here as a log entry; _Init carries on, so the state record and the links
    // are set up all the same.
    started.SetChecked();
    _Log(0, L"Init JSON/TCP connections engine failure: " + started.ToString(true));
}

void DesktopServerMessageController::_OnBrainStopping() {
    // The client is stopped but not released, because the start handler calls Start on this same
    // object.
    if (_client)
        _client->Stop();
}

// Picks out the settings that matter to the links, so that _ApplyConfig can compare them as one
// value. The list is positional and must follow the member order of LinksConfig. AbonentName is
// left out on purpose of the comparison: changing it needs a setup message and not new links.
DesktopServerMessageController::LinksConfig
DesktopServerMessageController::LinksConfig::Of(const DesktopConfig& c) {
    return LinksConfig{c.ClientUniq,      c.ClientName,     c.ServerIpAddrA1, c.ServerIpAddrA2,
                       c.ServerJsonPortA, c.ServerIpAddrB1, c.ServerIpAddrB2, c.ServerJsonPortB,
                       c.DesktopIpAddr1,  c.DesktopIpAddr2};
}

void DesktopServerMessageController::_ApplyConfig(const DesktopConfig* c) {
    // Without a record the present links stay as they are.
    if (!c)
        return;
    LinksConfig config = LinksConfig::Of(*c);
    // Many configuration changes do not concern the links. A new AbonentName, for example, gives
    // an equal LinksConfig and stops here, so the client is not configured again.
    if (config == _config)
        return;
    _config = std::move(config);
    _SetupConnections();
}

std::shared_ptr<const DesktopConfigValue> DesktopServerMessageController::_StoredConfig() const {
    return Storage::GetValue<DesktopConfigValue>(*_brain->_keyStorage, DesktopConfigKey());
}

std::shared_ptr<const DesktopConnectionStateValue>
DesktopServerMessageController::_StoredConnectionState() const {
    return Storage::GetValue<DesktopConnectionStateValue>(*_brain->_keyStorage, DesktopConnectionStateKey());
}

// Builds up to four links: servers A and B, each over network 1 and network 2. Both links of a
// server share its port, and both links of a network share the desktop's own address there. With
// no addresses for B the list holds just the two A links. A new client name alone leads here too,
// but it is not part of the list, so the lists compare equal and the connection state survives.
void DesktopServerMessageController::_SetupConnections() {
    _Log(2, L"Begin setup JSON/TCP connections");
    std::vector<BrvClient::JsonClientConfig> list;
    _AddConnectionConfig(list, L"A", _config.serverIpAddrA1, _config.serverJsonPortA, _config.desktopIpAddr1,
                         L"A via network#1");
    _AddConnectionConfig(list, L"A", _config.serverIpAddrA2, _config.serverJsonPortA, _config.desktopIpAddr2,
                         L"A via network#2");
    _AddConnectionConfig(list, L"B", _config.serverIpAddrB1, _config.serverJsonPortB, _config.desktopIpAddr1,
                         L"B via network#1");
    _AddConnectionConfig(list, L"B", _config.serverIpAddrB2, _config.serverJsonPortB, _config.desktopIpAddr2,
                         L"B via network#2");
    // The server client drops replaced links without a disconnect event: a state connected through them
    // would stay connected towards servers the client no longer talks to.
    if (_linksConfigured && list != _configuredLinks)
        _ResetRtpConnectionState();
    // Done before the client gets the list, so that the first connect event of a new link already
    // finds its identity.
    _RememberLinks(list);
    if (_client)
        _client->SetConfig(&list, false);
    _Log(2, L"JSON/TCP connections info passed to connection engine");
}

void DesktopServerMessageController::_RememberLinks(const std::vector<BrvClient::JsonClientConfig>& list) {
    _configuredLinks = list;
    // Tells "no list yet" from an empty list. The first setup therefore skips the reset, which
    // _Init has just done.
    _linksConfigured = true;
    _configuredIdentities.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const BrvClient::JsonClientConfig& link = list[i];
        Network::SockAddr self;
        if (!link.SelfAddress.empty())
            self.Set(link.SelfAddress.c_str(), static_cast<int>(link.SelfPort));
        // The position is an input to the link's name, so identities must be built from the same
        // list, in the same order, that the client is given. The server is kept as text because
        // _IsConfiguredLink compares it with the link's remote address text.
        _configuredIdentities.push_back(
            {BrvClient::JsonClientLinkName(link, i),
             Network::SockAddr(link.ServerAddress, static_cast<int>(link.ServerPort)).ToString(), self});
    }
}

void DesktopServerMessageController::_AddConnectionConfig(std::vector<BrvClient::JsonClientConfig>& list,
                                                          const wchar_t* name, const std::wstring& address,
                                                          uint32_t port, const std::wstring& ownAddress,
                                                          const wchar_t* label) {
    // An empty address or a port of 0 means that this path is not configured. Skipping it also
    // shifts the positions of the links after it.
    if (address.empty() || port == 0)
        return;
    LogAtLevel(_log, 2,
               Format(L"%lsSetup client \"%ls(%ls)\" JSON/TCP connection to server %ls at \"%ls:%u\"",
                      _prefix, _config.clientName, _config.clientUniq, label, address, port));
    list.push_back(BrvClient::JsonClientConfig{name, address, port, ownAddress, 0});
}

void DesktopServerMessageController::_OnDesktopConfigChanged(const Storage::NotifyList& changes) {
    if (changes.empty())
        return;
    const auto newConfig = Storage::ValueCast<DesktopConfigValue>(changes.front().newValue);
    // A removed record, or one of another type, leaves the links alone.
    if (!newConfig)
        return;
    // Applied before the message below is built, so a changed link list has already reached the
    // client when the new names are sent.
    _ApplyConfig(newConfig.get());
    const auto oldConfig = Storage::ValueCast<DesktopConfigValue>(changes.front().oldValue);
    // No message is needed while _linkStates is empty: no link has reported yet, and the login
    // sent on connect carries the names. A rename that came from a server also passes here and is
    // sent back once; if the server repeats it, the names are equal and nothing is stored, so the
    // exchange ends.
    if (oldConfig && !_linkStates.empty() &&
        (oldConfig->ClientName != newConfig->ClientName ||
         oldConfig->AbonentName != newConfig->AbonentName)) {
        Network::Brevant::JsonMsgSetup setup;
        _FillSetupMessage(setup);
        if (_client)
            _client->Send(setup);
    }
}

// Used for the login as well as for a plain setup message, so both tell the server the same names
// and levels. A missing record leaves its fields at the message's own defaults.
void DesktopServerMessageController::_FillSetupMessage(Network::Brevant::JsonMsgSetup& m) {
    if (const auto config = _StoredConfig()) {
        m.DeviceName = config->ClientName;
        SetFirst(m.ChanId, config->AbonentUniq);
        SetFirst(m.ChanName, config->AbonentName);
    }
    if (const auto state = _StoredConnectionState()) {
        SetFirst(m.GainOut, state->OutputGain);
        SetFirst(m.GainIn, state->InputGain);
        SetFirst(m.TestMode, state->TestMode);
        m.NominalLevel = state->NominalLevel;
        m.LevelOverflow = state->OverflowLevel;
        m.SilenceAudioThr = state->SilenceAudioThreshold;
        m.SilenceCountThr = state->SilenceCountThreshold;
        m.RtpDelay = state->RtpQueueParams.RecvDelay;
        m.RtpDelayMax = state->RtpQueueParams.RecvDelayMax;
    }
}

void DesktopServerMessageController::_SendLogin(Network::IJsonTcpConnect& link) {
    Network::Brevant::JsonMsgLogin login;
    if (const auto config = _StoredConfig()) {
        login.PeerType = static_cast<int32_t>(BrevantCommon::PeerType::Desktop);
        login.PeerId = _config.clientUniq;
        login.RtpAddr = config->DesktopIpAddr1;
        login.RtpAddr2 = config->DesktopIpAddr2;
        login.RtpPort = config->DesktopRtpPort;
        // One channel, so the mask has only bit 0 set; this matches SetFirst, which fills element
        // 0 of the per-channel lists.
        login.NumChans = 1;
        login.ChanMask = 1;
        login.BuildVer = cmn::BuildFullInfo();
        login.BuildDate = cmn::BuildDate();
    }
    _FillSetupMessage(login);
    // Posted on the link that has just connected, since each link has to log in for itself.
    link.Post(login);
}

// Tells whether an event belongs to the links now configured. Events can still arrive from a link
// that a new configuration has replaced, so the peer id alone is not enough: the server's address
// must match too, and the desktop's own address as long as the socket is there to ask. Failing any
// of these tests gets the event ignored and logged.
bool DesktopServerMessageController::_IsConfiguredLink(Network::IJsonTcpConnect& link) {
    const std::wstring peerId = link.GetPeerId();
    const std::wstring remote = link.GetRemoteAddrText();
    const auto found = std::find_if(_configuredIdentities.begin(), _configuredIdentities.end(),
                                    [&](const LinkIdentity& id) { return id.peerId == peerId; });
    bool configured = found != _configuredIdentities.end() && found->server == remote;
    // A link already down no longer tells its own address.
    if (const std::shared_ptr<Network::ITcpSock> socket = configured ? link.GetSocket() : nullptr)
        configured = socket->GetParams().localAddr == found->self;
    if (!configured)
        LogAtLevel(_log, 2,
                   Format(L"%lsIgnoring a link of a replaced configuration: id=%ls addr=%ls", _prefix, peerId,
                          remote));
    return configured;
}

void DesktopServerMessageController::_OnServerTcpConnect(const Sync::Event& event) {
    const auto& e = static_cast<const BrvClient::ServerTcpConnectEvent&>(event);
    // A replaced link gets no login, as it would sign the desktop in at a server it has left.
    if (!e.GetConnection() || !_client || !_IsConfiguredLink(*e.GetConnection()))
        return;
    // The login goes out before the report on connections, so the server knows the sender first.
    _SendLogin(*e.GetConnection());
    // Refreshes _linkStates and returns the number of active links; _SendConnectionsState reads
    // the refreshed list.
    const uint32_t n = _client->GetConnectionsState(&_linkStates);
    LogAtLevel(_log, 2,
               Format(L"%lsTCP notification: JSON/TCP connected. id=%ls addr=%ls; active_connections=%lu",
                      _prefix, e.GetConnection()->GetPeerId(), e.GetConnection()->GetRemoteAddrText(), n));
    if (n > 0)
        _SendConnectionsState();
}

void DesktopServerMessageController::_OnServerTcpDisconnect(const Sync::Event& event) {
    const auto& e = static_cast<const BrvClient::ServerTcpDisconnectEvent&>(event);
    if (!_client)
        return;
    // No check for replaced links is needed here: the count and the states come from the client
    // and not from the event, so a late event only causes a fresh look.
    const uint32_t n = _client->GetConnectionsState(&_linkStates);
    LogAtLevel(
        _log, 2,
        Format(L"%lsTCP notification: JSON/TCP disconnected. id=%ls addr=%ls; active_connections=%lu (%ls)",
               _prefix, e.GetConnection() ? e.GetConnection()->GetPeerId() : std::wstring(),
               e.GetConnection() ? e.GetConnection()->GetRemoteAddrText() : std::wstring(), n,
               e.GetReason().empty() ? std::wstring(L"no error") : e.GetReason()));
    // While one link is left the voice state stays and the servers are told which paths remain. At
    // 0 there is nobody to tell, and the reset makes the brain stop voice.
    if (n > 0)
        _SendConnectionsState();
    else
        _ResetRtpConnectionState();
}

// Reports each path as 1 for connected or 0 for anything else. Links are matched to their slot by
// address and port, and the first match wins. If only B over network 2 is up, ConnectionStateB2 is
// 1 and the other configured paths are 0; a path without a link keeps the message's default.
void DesktopServerMessageController::_SendConnectionsState() {
    Network::Brevant::JsonMsgConnectState m;
    for (const auto& link : _linkStates) {
        const uint32_t s = static_cast<uint32_t>(link.State) == kLinkConnected ? 1 : 0;
        if (link.ServerAddress == _config.serverIpAddrA1 && link.ServerPort == _config.serverJsonPortA)
            m.ConnectionStateA1 = s;
        else if (link.ServerAddress == _config.serverIpAddrA2 && link.ServerPort == _config.serverJsonPortA)
            m.ConnectionStateA2 = s;
        else if (link.ServerAddress == _config.serverIpAddrB1 && link.ServerPort == _config.serverJsonPortB)
            m.ConnectionStateB1 = s;
        else if (link.ServerAddress == _config.serverIpAddrB2 && link.ServerPort == _config.serverJsonPortB)
            m.ConnectionStateB2 = s;
    }
    if (_client)
        _client->Send(m);
}

void DesktopServerMessageController::_ResetRtpConnectionState() {
    const auto state = _StoredConnectionState();
    // A state that is already disconnected is left alone, so repeated disconnects do not write the
    // record and notify its subscribers again.
    if (!state || state->ConnectedToServer)
        _CreateRtpConnectionState();
}

void DesktopServerMessageController::_CreateRtpConnectionState() {
    auto state = std::make_shared<DesktopConnectionStateValue>();
    state->Reset();
    // Replaces the whole record, so ports, rate and levels learned from the last server go as
    // well.
    _brain->_keyStorage->Set(
        DesktopConnectionStateKey(), state,
        Storage::NewSystemOperationInfo(L"DesktopServerMessageController::_CreateRtpConnectionState"));
}

void DesktopServerMessageController::_OnServerMessage(const Sync::Event& event) {
    const auto& e = static_cast<const BrvClient::ServerTcpMessageEvent&>(event);
    const Network::JsonMsg* message = e.GetMessage().get();
    // Without this check a late connect message from a replaced link could mark the state as
    // connected to a server no longer configured. A message that has no connection attached is let
    // through.
    if (!message || (e.GetConnection() && !_IsConfiguredLink(*e.GetConnection())))
        return;
    if (_verbose && _log && _log->GetLoggingLevel() >= 4)
        _log->Write(_prefix + L"Server has said: " + message->_name);
    // The name chooses the branch and the cast confirms the type; a mismatch or an unknown name is
    // ignored. The name is needed because a connect message is also a setup message, so a cast
    // alone would not tell them apart.
    const std::wstring& name = message->_name;
    if (name == L"connect") {
        if (const auto* connect = dynamic_cast<const Network::Brevant::JsonMsgConnect*>(message))
            _HandleServerConnect(*connect);
    } else if (name == L"setup") {
        const auto* setup = dynamic_cast<const Network::Brevant::JsonMsgSetup*>(message);
        const auto state = _StoredConnectionState();
        if (setup && state) {
            // Works on a copy because the stored record is shared and const. Passing false means
            // that only a field differing in this message causes a write.
            DesktopConnectionState copy = *state;
            _HandleServerSetup(*setup, copy, false);
        }
    } else if (name == L"server_mode") {
        if (const auto* mode = dynamic_cast<const Network::Brevant::JsonMsgServerMode*>(message))
            _HandleServerMsgServerMode(*mode);
    } else if (name == L"conversations-list") {
        // The event shares the list with the message; its elements are not copied.
        if (const auto* list = dynamic_cast<const Network::Brevant::JsonMsgConversationsList*>(message))
            _brain->Post(std::make_shared<AbonentListResetEvent>(list->Conversations));
    } else if (name == L"conversations-list-update") {
        if (const auto* update =
                dynamic_cast<const Network::Brevant::JsonMsgConversationsListUpdate*>(message))
            _brain->Post(std::make_shared<AbonentListUpdatedEvent>(update->Conversations,
                                                                   update->DeletedConversations));
    }
}

// Fills in the addresses that go with s.ActiveServer, which the caller must have set first, and
// tells whether any of them changed. A server that is neither A nor B gets two empty addresses.
// The desktop's own addresses are compared too, so a new one counts as a change even with the same
// server.
bool DesktopServerMessageController::_UpdateActiveServerAddresses(DesktopConnectionState& s) {
    std::wstring first, second;
    if (s.ActiveServer == static_cast<int32_t>(BrevantCommon::ActiveServer::A)) {
        first = _config.serverIpAddrA1;
        second = _config.serverIpAddrA2;
    } else if (s.ActiveServer == static_cast<int32_t>(BrevantCommon::ActiveServer::B)) {
        first = _config.serverIpAddrB1;
        second = _config.serverIpAddrB2;
    }
    if (s.ActiveServerIpAddr1 == first && s.ActiveServerIpAddr2 == second &&
        s.ClientIpAddr1 == _config.desktopIpAddr1 && s.ClientIpAddr2 == _config.desktopIpAddr2)
        return false;
    s.ActiveServerIpAddr1 = first;
    s.ActiveServerIpAddr2 = second;
    s.ClientIpAddr1 = _config.desktopIpAddr1;
    s.ClientIpAddr2 = _config.desktopIpAddr2;
    return true;
}

void DesktopServerMessageController::_HandleServerConnect(const Network::Brevant::JsonMsgConnect& m) {
    const auto config = _StoredConfig();
    const auto state = _StoredConnectionState();
    if (!config || !state)
        return;
    DesktopConnectionState copy = *state;
    // Compared before the copy is overwritten below. A state not yet connected always counts as
    // changed, so the first connect is stored even when port, rate and role are the same as
    // before.
    bool changed = !(m.RtpPort == copy.ActiveServerRtpPort && m.SamplingRate == copy.SamplingRate &&
                     static_cast<int32_t>(m.RedundRole) == copy.ActiveServer && copy.ConnectedToServer);
    copy.ConnectedToServer = true;
    copy.ActiveServerRtpPort = m.RtpPort;
    copy.SamplingRate = m.SamplingRate;
    copy.ActiveServer = static_cast<int32_t>(m.RedundRole);
    copy.ClientRtpPort = config->DesktopRtpPort;
    // Kept in a variable of its own, so the addresses are updated even when changed is already
    // true.
    const bool addressesChanged = _UpdateActiveServerAddresses(copy);
    // A connect message carries the setup fields as well, so the rest is handled there and the
    // state is written once, with everything in it.
    _HandleServerSetup(m, copy, addressesChanged || changed);
    // The answer arrives as "conversations-list" and is posted from _OnServerMessage.
    Network::Brevant::JsonMsgReqConversationsList request;
    request.Abonent = BrevantCommon::IntercomAbonentRef{BrevantCommon::Abonent, config->AbonentUniq};
    if (_client)
        _client->Send(request);
}

// Merges a message into s and stores the result if anything differs, counting what the caller had
// changed already. A field at its "not set" value was not carried and keeps what the state has.
// With a stored InputGain of 0, a GainIn of {-3} sets it to -3 and marks a change, while an empty
// GainIn leaves it at 0.
void DesktopServerMessageController::_HandleServerSetup(const Network::Brevant::JsonMsgSetup& m,
                                                        DesktopConnectionState& s, bool changed) {
    using Setup = Network::Brevant::JsonMsgSetup;
    if (FirstFloatCarried(m.GainIn))
        Take(m.GainIn[0], s.InputGain, changed);
    if (FirstFloatCarried(m.GainOut))
        Take(m.GainOut[0], s.OutputGain, changed);
    if (!(m.NominalLevel == Setup::kNotSetLevel))
        Take(m.NominalLevel, s.NominalLevel, changed);
    if (!(m.LevelOverflow == Setup::kNotSetLevel))
        Take(m.LevelOverflow, s.OverflowLevel, changed);
    if (!(m.SilenceAudioThr == Setup::kNotSetLevel))
        Take(m.SilenceAudioThr, s.SilenceAudioThreshold, changed);
    if (m.SilenceCountThr != Setup::kNotSetCount)
        Take(m.SilenceCountThr, s.SilenceCountThreshold, changed);
    if (!m.TestMode.empty() && m.TestMode[0] != Setup::kNotSetTestMode)
        Take(m.TestMode[0], s.TestMode, changed);
    if (m.RtpDelay != Setup::kNotSetCount)
        Take(m.RtpDelay, s.RtpQueueParams.RecvDelay, changed);
    if (m.RtpDelayMax != Setup::kNotSetCount)
        Take(m.RtpDelayMax, s.RtpQueueParams.RecvDelayMax, changed);
    // Enabled has no "not set" value, so it is taken from each message.
    Take(m.Enabled, s.Enabled, changed);

    Storage::IKeyStorage& storage = *_brain->_keyStorage;
    // An unchanged state is not written, which spares the brain a pointless notification.
    if (changed)
        storage.Set(DesktopConnectionStateKey(), std::make_shared<DesktopConnectionStateValue>(s),
                    Storage::NewSystemOperationInfo(L"DesktopServerMessageController::_HandleServerSetup"));
    const auto config = _StoredConfig();
    if (!config)
        return;
    // One copy serves both names, so a message that changes both writes the configuration once.
    // Empty names are not taken over.
    std::shared_ptr<DesktopConfigValue> renamed;
    if (!m.DeviceName.empty() && m.DeviceName != config->ClientName) {
        renamed = std::make_shared<DesktopConfigValue>(*config);
        renamed->ClientName = m.DeviceName;
    }
    if (!m.ChanName.empty() && !m.ChanName[0].empty() && m.ChanName[0] != config->AbonentName) {
        if (!renamed)
            renamed = std::make_shared<DesktopConfigValue>(*config);
        renamed->AbonentName = m.ChanName[0];
    }
    // This write comes back through _OnDesktopConfigChanged, which applies the new names and sends
    // them to the servers.
    if (renamed)
        storage.Set(DesktopConfigKey(), renamed,
                    Storage::NewSystemOperationInfo(L"DesktopServerMessageController::_HandleServerSetup"));
}

void DesktopServerMessageController::_HandleServerMsgServerMode(
    const Network::Brevant::JsonMsgServerMode& m) {
    // Only a server that reports itself active can take over; other modes change nothing.
    if (m.Mode != kServerModeActive)
        return;
    const auto state = _StoredConnectionState();
    // With no record there is nothing to switch, so a blank one is made. The client is called
    // without a list, and the remembered links stay as they are.
    if (!state) {
        _CreateRtpConnectionState();
        if (_client)
            _client->SetConfig(nullptr, true);
        return;
    }
    if (static_cast<int32_t>(m.RedundancyRole) == state->ActiveServer)
        return;
    // Only the server and the addresses are replaced; the port and sampling rate remain those of
    // the last connect message.
    DesktopConnectionState copy = *state;
    copy.ActiveServer = static_cast<int32_t>(m.RedundancyRole);
    if (_UpdateActiveServerAddresses(copy))
        _brain->_keyStorage->Set(
            DesktopConnectionStateKey(), std::make_shared<DesktopConnectionStateValue>(copy),
            Storage::NewSystemOperationInfo(L"DesktopServerMessageController::_HandleServerMsgServerMode"));
}

void DesktopServerMessageController::_OnSelfIntercomStateChangeRequested(const Sync::Event& event) {
    const auto& e = static_cast<const SelfIntercomStateChangeRequestedEvent&>(event);
    // With no active link the request is dropped and not kept for later. Passing null asks for the
    // count alone and leaves _linkStates untouched.
    if (!_client || _client->GetConnectionsState(nullptr) == 0)
        return;
    const auto config = _StoredConfig();
    if (!config)
        return;
    Network::Brevant::JsonMsgIntercomGuiAction action;
    action.Abonent = BrevantCommon::IntercomAbonentRef{BrevantCommon::Abonent, config->AbonentUniq};
    action.Partner = e.Partner;
    // Sent on as the operator asked, for instance 3 for listen and talk together. Nothing is
    // stored here.
    action.SelfState = e.WantedState;
    _client->Send(action);
}

} // namespace BrvDesktop
