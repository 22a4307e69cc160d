/*
 * Plays an intercom server pair for a demo: A answers logins, list requests and voice actions,
 * while B only reports logins. Frames arrive through callbacks set in the constructor, and A's
 * handler works under one mutex that also guards the conversation list and the handled msg_ids. A
 * login gets the voice port in reply, and an action changes one stored cell and sends it back as
 * an update. Start creates the voice reflector before the servers, and Stop takes them down in the
 * opposite order.
 */
#include "demo_intercom_server.h"

#include "demo_conversations.h"
#include "intercom/intercom_enums.h"
#include "json/json_exception.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "text/format.h"

#include <algorithm>
#include <utility>

namespace brvdemo {
namespace {

using BrevantCommon::ConversationInfo;
using Network::Brevant::ConversationList;

// The client's default idle timeout is 3500 ms, so one "idle" per second keeps a quiet link alive.
constexpr uint32_t kIdleMs = 1000;
// Limits how many msg_ids are remembered, so a long run does not grow the list.
constexpr size_t kHandledKept = 64;

// One address per network, in network order; the voice reflector uses A's pair too.
const std::vector<std::wstring> kServerAHosts = {L"127.0.1.1", L"127.0.2.1"};
const std::vector<std::wstring> kServerBHosts = {L"127.0.1.2", L"127.0.2.2"};

// Reads a received frame into the message; false when its text does not make one.
bool Read(Network::JsonMsg& message, const JSON::Value& value) {
    // Reading can fail in two ways, by a returned error or by a thrown JSON exception, and both
    // become false. After false the message may be partly filled and must not be used.
    try {
        ErrInfo err = message.Deserialize(value);
        err.SetChecked();
        return err.IsOk();
    } catch (const JSON::Exception&) {
        return false;
    }
}

} // namespace

DemoIntercomServer::DemoIntercomServer(std::vector<ConversationInfo> conversations)
    : _voiceHosts(kServerAHosts), _serverA(L"A", kServerAHosts, kIdleMs),
      _serverB(L"B", kServerBHosts, kIdleMs), _conversations(std::move(conversations)) {
    // The callbacks capture this, so the servers must be shut down before the object is gone; the
    // destructor calls Stop for that.
    _serverA.SetOnFrame([this](size_t network, const nettest::JsonPeer::Frame& f) { _OnFrameA(network, f); });
    _serverB.SetOnFrame([this](size_t network, const nettest::JsonPeer::Frame& f) { _OnFrameB(network, f); });
}

DemoIntercomServer::~DemoIntercomServer() {
    Stop();
}

bool DemoIntercomServer::Start() {
    mediatest::ReflectorOptions options;
    options.keepDatagrams = false;
    // Created before the servers start, because a login can arrive at once and its answer uses
    // _voice. Port 0 lets the system choose, and VoicePort reports the choice.
    _voice = std::make_unique<mediatest::RtpReflector>(_voiceHosts, 0, options);
    // The checks run in order and stop at the first failure, so later servers are then not
    // started.
    return _voice->IsOpen() && _serverA.StartOnOnePort() && _serverB.StartOnOnePort();
}

void DemoIntercomServer::Stop() {
    // The servers go first, since their frame handlers use _voice.
    _serverA.Shutdown();
    _serverB.Shutdown();
    _voice.reset();
}

uint16_t DemoIntercomServer::VoicePort() const {
    return _voice ? _voice->Port() : 0;
}

std::vector<ConversationInfo> DemoIntercomServer::Conversations() {
    // The copy is made under the lock, so it cannot catch a cell halfway through a change.
    cmn::LockGuard lock(_mutex);
    return _conversations;
}

void DemoIntercomServer::_OnFrameA(size_t network, const nettest::JsonPeer::Frame& frame) {
    const std::wstring name = frame.Name();
    // Held for the whole handling, so the helpers called below rely on it and do not lock again. A
    // login is answered on each network, while a request or action that comes over both is handled
    // once, by its msg_id.
    cmn::LockGuard lock(_mutex);
    if (name == L"login")
        _AnswerLogin(network, frame.value);
    else if (name == L"req-conversations-list" && _FirstTime(frame.MsgId()))
        _SendList(frame.value);
    else if (name == L"intercom-gui-action" && _FirstTime(frame.MsgId()))
        _Apply(frame.value);
}

void DemoIntercomServer::_OnFrameB(size_t network, const nettest::JsonPeer::Frame& frame) {
    if (frame.Name() == L"login")
        _Line(Format(L"B: login on network %d", static_cast<int>(network) + 1));
}

bool DemoIntercomServer::_FirstTime(uint32_t msgId) {
    if (std::find(_handled.begin(), _handled.end(), msgId) != _handled.end())
        return false;
    // Once 65 ids are held the oldest goes, so an id repeated after 64 newer ones counts as new.
    _handled.push_back(msgId);
    if (_handled.size() > kHandledKept)
        _handled.pop_front();
    return true;
}

void DemoIntercomServer::_AnswerLogin(size_t network, const JSON::Value& value) {
    Network::Brevant::JsonMsgLogin login;
    if (!Read(login, value)) {
        _Line(L"A: refused a login it cannot read");
        return;
    }
    _Line(Format(L"A: login of %ls on network %d", login.PeerId, static_cast<int>(network) + 1));
    // The index is the network: the first address belongs to network 0, the second to network 1,
    // and both share one RtpPort. An empty address leaves that network's return address unset.
    const std::wstring* returnHosts[] = {&login.RtpAddr, &login.RtpAddr2};
    for (size_t i = 0; i < _voice->Networks() && i < std::size(returnHosts); ++i)
        if (!returnHosts[i]->empty())
            _voice->SetReturnAddress(
                i, nettest::Loopback(static_cast<uint16_t>(login.RtpPort), returnHosts[i]->c_str()));
    Network::Brevant::JsonMsgConnect connect;
    connect.RtpPort = VoicePort();
    connect.SamplingRate = kSamplingRate;
    connect.RedundRole = static_cast<uint32_t>(BrevantCommon::ActiveServer::A);
    connect.Enabled = true;
    _serverA.Send(connect);
}

void DemoIntercomServer::_SendList(const JSON::Value& value) {
    Network::Brevant::JsonMsgReqConversationsList request;
    if (!Read(request, value))
        return;
    Network::Brevant::JsonMsgConversationsList list;
    list.Abonent = request.Abonent;
    // The message gets its own copy of the list, so later actions do not alter it.
    list.Conversations = std::make_shared<ConversationList>(_conversations);
    _serverA.Send(list);
    _Line(Format(L"A: sent %d conversations to %ls", static_cast<int>(_conversations.size()),
                 request.Abonent.Id));
}

void DemoIntercomServer::_Apply(const JSON::Value& value) {
    Network::Brevant::JsonMsgIntercomGuiAction action;
    if (!Read(action, value))
        return;
    // Cells are matched by the partner's whole reference, not by the id text alone.
    auto cell = std::find_if(_conversations.begin(), _conversations.end(),
                             [&](const ConversationInfo& c) { return c.PartnerInfo.Ref == action.Partner; });
    if (cell == _conversations.end()) {
        _Line(Format(L"A: no conversation with %ls", action.Partner.Id));
        return;
    }
    // The answer depends on the partner's previous state, so it is worked out from the stored cell
    // and then replaces it.
    cell->PartnerState = PartnerAnswer(*cell, action.SelfState);
    cell->SelfState = action.SelfState;
    Network::Brevant::JsonMsgConversationsListUpdate update;
    update.Abonent = action.Abonent;
    update.Conversations = std::make_shared<ConversationList>(1, *cell);
    // An update with nothing deleted carries an empty list, not a null pointer.
    update.DeletedConversations = std::make_shared<Network::Brevant::AbonentRefList>();
    _serverA.Send(update);
    _Line(Format(L"A: %ls now %ls, partner %ls", cell->PartnerInfo.Name,
                 BrevantCommon::VoiceStateToString(cell->SelfState),
                 BrevantCommon::VoiceStateToString(cell->PartnerState)));
}

void DemoIntercomServer::_Line(const std::wstring& line) const {
    // Without a line handler the text is dropped.
    if (_onLine)
        _onLine(line);
}

} // namespace brvdemo
