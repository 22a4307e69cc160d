#pragma once

#include "gui/i_gui_controller.h"
#include "records/abonents_local_data.h"
#include "records/desktop_connection_state.h"
#include "storage/ikey_storage.h"
#include "storage/notify_struct.h"
#include "sync/event.h"

#include <QList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDebugLog;
class QGuiApplication;
class QQmlApplicationEngine;
class QQmlError;
class QTranslator;

namespace BrvDesktop {

class AbonentsListModel;
class DesktopBrain;
class GuiThreadQueue;
class QmlBridge;

// Controller 1 of the desktop brain: owns every Qt object of the program and runs the window on the main
// thread. Built by the brain's Init on the main thread, before the Qt application exists; its handlers of
// the hub start, the store's records and events 7 to 11 run on the hub thread, touch no Qt object and
// hand copies of what they carry to the GUI thread, where they run once the Qt event loop runs. Run and
// the destructor are for the main thread; the destructor comes after the hub has stopped.
class GuiController final : public IGuiController {
public:
    // The window's document unless a test gives another.
    static const char kDesktopApplicationUrl[];

    GuiController(DesktopBrain* brain, int32_t id);
    ~GuiController() override;

    // Runs the window until it closes (or SIGINT or SIGTERM closes it) and stores its final geometry:
    // the Qt event loop's exit code, or -1 without running the loop when the document gives no root
    // object. Once per controller.
    int Run(int* argc, char** argv) override;
    // Any thread: loads the language's catalogue and retranslates the window, on the GUI thread.
    void SetLanguage(int32_t language);

    // Before Run.
    void SetQmlUrlForTest(const QUrl& url) { _qmlUrl = url; }
    QmlBridge* BridgeForTest() { return _bridge.get(); }
    AbonentsListModel* ModelForTest() { return _model.get(); }

private:
    void _OnBrainStarted();
    // Subscribes handler to the store's key; dropped again by the destructor.
    void _SubscribeKey(const std::wstring& key, void (GuiController::*handler)(const Storage::NotifyList&));
    void _Subscribe(int32_t eventId, void (GuiController::*handler)(const Sync::Event&));

    void _OnDesktopConfigChanged(const Storage::NotifyList& changes);
    void _OnUserPreferencesChanged(const Storage::NotifyList& changes);
    void _OnAudioConfigChanged(const Storage::NotifyList& changes);
    void _OnConnectionStateChanged(const Storage::NotifyList& changes);
    void _OnAppWindowPropertiesChanged(const Storage::NotifyList& changes);
    void _OnAbonentsLocalDataChanged(const Storage::NotifyList& changes);

    void _OnAbonentListReset(const Sync::Event& event);
    void _OnAbonentListUpdated(const Sync::Event& event);
    void _OnRtpInputEvent(const Sync::Event& event);
    void _OnInputDeviceState(const Sync::Event& event);
    void _OnOutputDeviceState(const Sync::Event& event);

    void _PushConnectionState(std::shared_ptr<const DesktopConnectionStateValue> state);
    void _PushAbonentsLocalData(std::shared_ptr<const AbonentsLocalDataValue> localData);
    void _PushRtpInputState(int32_t state);
    void _PushAudioDevicesState(bool inputOk, bool outputOk);
    // Hands f to the GUI thread.
    void _OnGuiThread(std::function<void()> f);

    void _Write(const std::wstring& text);

    // GUI thread.
    void _ReloadTranslator(int32_t language);
    void _RegisterQmlTypes();
    bool _LoadWindow();
    void _OnQmlWarnings(const QList<QQmlError>& warnings);
    void _CloseOnTermination();

    DesktopBrain* const _brain;
    std::shared_ptr<IDebugLog> _log;
    const std::wstring _prefix = L"GuiController: ";
    std::unique_ptr<QGuiApplication> _application;
    std::unique_ptr<QTranslator> _translator;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    std::unique_ptr<QmlBridge> _bridge;
    std::unique_ptr<AbonentsListModel> _model;
    std::unique_ptr<GuiThreadQueue> _guiQueue;
    QUrl _qmlUrl;
    // Written on the hub thread by the start handler, read by the destructor after the hub stopped.
    std::vector<Storage::SubscriptionHandle> _storeSubscriptions;
};

} // namespace BrvDesktop
