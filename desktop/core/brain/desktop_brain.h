#pragma once

#include "client/i_abonent_json_client.h"
#include "core/base_brain.h"
#include "gui/i_gui_controller.h"
#include "media/i_desktop_rtp_audio_client.h"
#include "net/i_net_manager.h"
#include "storage/notify_struct.h"

#include <functional>
#include <memory>
#include <string>

class IDebugLog;

namespace BrvDesktop {

// What the desktop brain is built with; the program's own parts by default, doubles in tests. An empty
// factory, or one that gives none, leaves that part out.
struct DesktopBrainParts {
    std::function<std::shared_ptr<BrvClient::IAbonentJsonClient>(Sync::IEventSender*,
                                                                 std::shared_ptr<Network::INetManager>)>
        createServerClient;
    std::function<std::unique_ptr<Media::IDesktopRtpAudioClient>()> createAudioClient;
    std::function<IGuiController*(class DesktopBrain*, int32_t id)> createGuiController;
};

// The desktop's hub: owns the control socket manager, the server client, the voice client and the
// controllers, makes sure the stored records exist and keeps the voice chain in step with them.
// Built, initialised, started, stopped and destroyed on the main thread; its store handlers run where
// the store changes (the hub thread while the hub runs).
class DesktopBrain : public Core::BaseBrain {
public:
    static constexpr int32_t kGuiControllerId = 1;
    static constexpr int32_t kServerMessageControllerId = 2;

    // The program's own parts: the real server client, the voice client and the window's controller.
    static DesktopBrainParts DefaultParts();

    explicit DesktopBrain(const Core::BaseBrainConfig& config);
    DesktopBrain(const Core::BaseBrainConfig& config, DesktopBrainParts parts);
    ~DesktopBrain() override;

    ErrInfo Init() override;
    void Deinit() override;
    ErrInfo Start() override;
    void Stop() override;

    IGuiController* GetGuiController();
    bool InputDeviceOk() const { return _inputDeviceOk; }
    bool OutputDeviceOk() const { return _outputDeviceOk; }
    const std::shared_ptr<BrvClient::IAbonentJsonClient>& GetServerClient() const { return _serverClient; }

private:
    void _LogLifecycle(const wchar_t* what);
    void _EnsureRecords();
    void _SelectDevices(const struct UserPreferences& preferences, bool announce);
    void _Register(Core::BaseController* controller);
    void _OnConnectionStateChanged(const Storage::NotifyList& changes);
    void _OnAudioConfigChanged(const Storage::NotifyList& changes);
    void _OnUserPreferencesChanged(const Storage::NotifyList& changes);
    void _OnRtpInputEvent(Network::RtpInputEvent event);

    DesktopBrainParts _parts;
    std::shared_ptr<IDebugLog> _log;
    const std::wstring _prefix = L"DesktopBrain: ";
    std::shared_ptr<Network::INetManager> _netManager;
    std::shared_ptr<BrvClient::IAbonentJsonClient> _serverClient;
    std::unique_ptr<Media::IDesktopRtpAudioClient> _audioClient;
    std::wstring _hostName;
    std::wstring _userName;
    std::wstring _userAtHost;
    bool _inputDeviceOk = false;
    bool _outputDeviceOk = false;
};

} // namespace BrvDesktop
