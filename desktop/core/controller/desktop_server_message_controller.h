#pragma once

#include "client/i_abonent_json_client.h"
#include "core/base_controller.h"
#include "net/sock_addr.h"
#include "storage/ikey_storage.h"
#include "storage/notify_struct.h"
#include "sync/event.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class IDebugLog;

namespace Network {
class JsonMsg;
namespace Brevant {
class JsonMsgSetup;
class JsonMsgConnect;
class JsonMsgServerMode;
} // namespace Brevant
} // namespace Network

namespace BrvDesktop {

class DesktopBrain;
struct DesktopConfig;
struct DesktopConnectionState;

// Controller 2: the client side of the intercom protocol. On the hub thread it runs the server client,
// logs in on every link, reports the links to the servers, keeps the connection state from the servers'
// "connect", "setup" and "server_mode", hands conversation lists on as list reset and update events and sends
// the operator's talk and listen requests. Constructed and destroyed on the main thread.
class DesktopServerMessageController final : public Core::BaseController {
public:
    DesktopServerMessageController(DesktopBrain* brain,
                                   std::shared_ptr<BrvClient::IAbonentJsonClient> client);
    ~DesktopServerMessageController() override;

private:
    void _Init();
    void _OnBrainStopping();
    void _OnServerTcpConnect(const Sync::Event& event);
    void _OnServerTcpDisconnect(const Sync::Event& event);
    void _OnServerMessage(const Sync::Event& event);
    void _OnSelfIntercomStateChangeRequested(const Sync::Event& event);
    void _OnDesktopConfigChanged(const Storage::NotifyList& changes);

    void _StartConnectionEngine();
    void _ApplyConfig(const DesktopConfig* config);
    void _SetupConnections();
    void _AddConnectionConfig(std::vector<BrvClient::JsonClientConfig>& list, const wchar_t* name,
                              const std::wstring& address, uint32_t port, const std::wstring& ownAddress,
                              const wchar_t* label);
    void _RememberLinks(const std::vector<BrvClient::JsonClientConfig>& list);
    void _FillSetupMessage(Network::Brevant::JsonMsgSetup& message);
    void _SendLogin(Network::IJsonTcpConnect& link);
    void _SendConnectionsState();
    void _ResetRtpConnectionState();
    void _CreateRtpConnectionState();
    void _HandleServerConnect(const Network::Brevant::JsonMsgConnect& message);
    void _HandleServerSetup(const Network::Brevant::JsonMsgSetup& message, DesktopConnectionState& state,
                            bool changed);
    void _HandleServerMsgServerMode(const Network::Brevant::JsonMsgServerMode& message);
    bool _UpdateActiveServerAddresses(DesktopConnectionState& state);
    // Whether the link belongs to the list last handed to the server client; a replaced link may still
    // report until the client drops it.
    bool _IsConfiguredLink(Network::IJsonTcpConnect& link);
    void _Log(int32_t level, const std::wstring& text);

    DesktopBrain* _brain;
    std::shared_ptr<IDebugLog> _log;
    bool _verbose = false;
    const std::wstring _prefix = L"DesktopServerMessageController: ";
    std::shared_ptr<BrvClient::IAbonentJsonClient> _client;
    std::wstring _clientUniq, _clientName;
    std::wstring _serverIpAddrA1, _serverIpAddrA2;
    uint32_t _serverJsonPortA = 0;
    std::wstring _serverIpAddrB1, _serverIpAddrB2;
    uint32_t _serverJsonPortB = 0;
    std::wstring _desktopIpAddr1, _desktopIpAddr2;
    std::vector<BrvClient::JsonClientState> _linkStates;
    std::optional<Storage::SubscriptionHandle> _configSubscription; // "DesktopConfig0", from _Init on
    // How the connections of a configured link show it.
    struct LinkIdentity {
        std::wstring peerId;
        std::wstring server;    // the remote address text
        Network::SockAddr self; // unset: any
    };

    // The links last handed to the server client; a different list drops the links without events.
    std::vector<BrvClient::JsonClientConfig> _configuredLinks;
    std::vector<LinkIdentity> _configuredIdentities; // in list order
    bool _linksConfigured = false;
};

} // namespace BrvDesktop
