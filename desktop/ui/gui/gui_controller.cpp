/*
 * Runs the Qt window and keeps it up to date with the brain. When the brain reports that it has
 * started, the stored records are pushed to the window and handlers are subscribed for later
 * changes; a handler picks out what is worth showing and queues it for the GUI thread. Stored
 * settings, audio and geometry records travel through the bridge's own queue, everything else
 * through _guiQueue. Run is the GUI side: it makes the application, translator and engine, loads
 * the window, runs the event loop and stores the geometry at the end. The controller must exist
 * before the brain starts, or it misses the event that sets all this up.
 */
#include "gui/gui_controller.h"

#include "brain/desktop_brain.h"
#include "bridge/qml_bridge.h"
#include "cmn/dcheck.h"
#include "controller/desktop_events.h"
#include "env/environment.h"
#include "gui/gui_controller_factory.h"
#include "gui/gui_thread_queue.h"
#include "intercom/intercom_enums.h"
#include "log/debug_log.h"
#include "model/abonents_list_model.h"
#include "platform/termination_signals.h"
#include "records/record_change.h"
#include "records/small_records.h"
#include "records/user_preferences.h"
#include "rtp/rtp_input_event.h"
#include "settings/settings.h"
#include "settings/ui_enums.h"
#include "storage/typed_values.h"
#include "sync/event_ids.h"
#include "text/format.h"
#include "ui_resources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlError>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWindow>
#include <QtQml>
#include <utility>

namespace BrvDesktop {
namespace {

using RtpInputReport = Sync::EventData<Sync::kRtpInputEventId, Network::RtpInputEvent>;
using InputDeviceReport = Sync::EventData<Sync::kInputDeviceStateEventId, bool>;
using OutputDeviceReport = Sync::EventData<Sync::kOutputDeviceStateEventId, bool>;

// A QML import of one of the modules registered below has to ask for this version, 1.0.
constexpr int kQmlMajorVersion = 1;
constexpr int kQmlMinorVersion = 0;
constexpr int kLoadFailed = -1;

// The new record of a change that is worth showing; none otherwise. oldValue receives the old record.
template <typename Record, typename Stored>
std::shared_ptr<const Stored> ChangedRecord(const Storage::NotifyList& changes,
                                            std::shared_ptr<const Stored>* oldValue = nullptr) {
    std::shared_ptr<const Stored> before, after;
    // If either test fails the caller gets null and oldValue is left untouched. The old record can
    // be null even on success, so callers check it before use.
    if (!FirstChange(changes, before, after) || !Changed<Record>(before, after))
        return nullptr;
    if (oldValue)
        *oldValue = std::move(before);
    return after;
}

// The catalogue of a language: ":/" and its name (the translator adds ".qm"); ":/" alone for a value
// without a name, which loads nothing.
QString CatalogueOf(int32_t language) {
    return QStringLiteral(":/") + QString::fromStdWString(LanguageToString(language));
}

void RegisterQmlTypesOnce() {
    // Uncreatable: QML can refer to the type but not make one. The only bridge it works with is
    // the object set as a context property in _LoadWindow.
    qmlRegisterUncreatableType<QmlBridge>("nuvexsoft.intercom.desktop.QmlBridge", kQmlMajorVersion,
                                          kQmlMinorVersion, "QmlBridge", "Error: created in C++");
    // The bridge's settings property has this pointer type. It is registered under the spelling
    // used in that property, so that Qt can carry the value to QML.
    qRegisterMetaType<Ui::Settings*>("Ui::Settings*");
    // Makes the enums of the Ui namespace available to QML by name; a namespace has no objects to
    // create.
    qmlRegisterUncreatableMetaObject(Ui::staticMetaObject, "BrvDesktop.Ui", kQmlMajorVersion,
                                     kQmlMinorVersion, "BrvDesktopUi", "Error: only enums");
    qmlRegisterUncreatableType<AbonentsListModel>("nuvexsoft.intercom.desktop.AbonentsListModel",
                                                  kQmlMajorVersion, kQmlMinorVersion, "AbonentsListModel",
                                                  "Not creatable as it is an enum type.");
}

} // namespace

const char GuiController::kDesktopApplicationUrl[] = "qrc:/qml/DesktopApplication.qml";

// Keeps no pointer to the new controller, so its lifetime is up to the caller.
IGuiController* CreateGuiController(DesktopBrain* brain, int32_t id) {
    return new GuiController(brain, id);
}

GuiController::GuiController(DesktopBrain* brain, int32_t id)
    : IGuiController(id), _brain(brain), _log(GetEnvironment()->GetLog()),
      _qmlUrl(QString::fromLatin1(kDesktopApplicationUrl)) {
    DCHECK(brain != nullptr);
    // The bridge reads its licence text from the window's resources.
    RegisterUiResources();
    // The bridge comes before the model, which is given a pointer to it.
    _bridge = std::make_unique<QmlBridge>(_brain);
    _model = std::make_unique<AbonentsListModel>(_bridge.get());
    _guiQueue = std::make_unique<GuiThreadQueue>();
    // Nothing is read from the store yet; that waits for the brain's start event.
    _brain->Subscribe(Sync::kBrainStartedEventId, [this](const Sync::Event&) { _OnBrainStarted(); });
}

GuiController::~GuiController() {
    // The store's handlers call into this object, so they are removed before any member they use
    // is destroyed.
    for (const Storage::SubscriptionHandle handle : _storeSubscriptions)
        _brain->_keyStorage->Unsubscribe(handle);
    // Functions still queued for the GUI thread go first: they point at the objects below. The window
    // goes before the bridge and the model, so that its bindings never see them gone.
    _guiQueue.reset();
    _engine.reset();
    // The model goes before the bridge, because it was built with a pointer to it.
    _model.reset();
    _bridge.reset();
    // The translator may still be installed, and its destructor removes it from the application,
    // so the application has to go after it. The application also has to outlive the engine and
    // its windows.
    _translator.reset();
    _application.reset();
    _log.reset();
}

void GuiController::_SubscribeKey(const std::wstring& key,
                                  void (GuiController::*handler)(const Storage::NotifyList&)) {
    // The handle is kept so that the destructor can end the subscription.
    _storeSubscriptions.push_back(_brain->_keyStorage->SubscribeKey(
        key, [this, handler](const Storage::NotifyList& changes) { (this->*handler)(changes); }));
}

void GuiController::_Subscribe(int32_t eventId, void (GuiController::*handler)(const Sync::Event&)) {
    _brain->Subscribe(static_cast<uint32_t>(eventId),
                      [this, handler](const Sync::Event& event) { (this->*handler)(event); });
}

void GuiController::_OnBrainStarted() {
    // Each record is pushed as it stands now and then watched for changes, so the window need not
    // wait for a change to show stored values. A record that is not stored pushes nothing and
    // leaves the defaults in place.
    Storage::IKeyStorage& storage = *_brain->_keyStorage;
    if (auto config = Storage::GetValue<DesktopConfigValue>(storage, DesktopConfigKey()))
        _bridge->pushDesktopConfig(std::move(config));
    _SubscribeKey(DesktopConfigKey(), &GuiController::_OnDesktopConfigChanged);
    if (auto preferences = Storage::GetValue<UserPreferencesValue>(storage, UserPreferencesKey())) {
        // Copied, not moved like the other records, because the next line still reads the language
        // from it.
        _bridge->pushUserPreferences(preferences);
        SetLanguage(preferences->Language);
    }
    _SubscribeKey(UserPreferencesKey(), &GuiController::_OnUserPreferencesChanged);
    if (auto audio = Storage::GetValue<AudioConfigValue>(storage, AudioConfigKey()))
        _bridge->pushAudioConfig(std::move(audio));
    _SubscribeKey(AudioConfigKey(), &GuiController::_OnAudioConfigChanged);
    if (auto state = Storage::GetValue<DesktopConnectionStateValue>(storage, DesktopConnectionStateKey()))
        _PushConnectionState(std::move(state));
    _SubscribeKey(DesktopConnectionStateKey(), &GuiController::_OnConnectionStateChanged);
    if (auto window = Storage::GetValue<AppWindowPropertiesValue>(storage, AppWindowPropertiesKey()))
        _bridge->pushAppWindowProperties(std::move(window));
    _SubscribeKey(AppWindowPropertiesKey(), &GuiController::_OnAppWindowPropertiesChanged);
    // The stream's state is not in the store, so the window starts from Inactive and later events
    // correct it.
    _PushRtpInputState(static_cast<int32_t>(Network::RtpInputEvent::Inactive));
    _Subscribe(Sync::kRtpInputEventId, &GuiController::_OnRtpInputEvent);
    // Taken from the brain here, because a later event tells the state of one device only.
    _PushAudioDevicesState(_brain->InputDeviceOk(), _brain->OutputDeviceOk());
    _Subscribe(Sync::kInputDeviceStateEventId, &GuiController::_OnInputDeviceState);
    _Subscribe(Sync::kOutputDeviceStateEventId, &GuiController::_OnOutputDeviceState);
    if (auto localData = Storage::GetValue<AbonentsLocalDataValue>(storage, AbonentsLocalDataKey()))
        _PushAbonentsLocalData(std::move(localData));
    _SubscribeKey(AbonentsLocalDataKey(), &GuiController::_OnAbonentsLocalDataChanged);
    // No list is pushed at the start; the model gets its abonents from these two events.
    _Subscribe(Sync::kAbonentListResetEventId, &GuiController::_OnAbonentListReset);
    _Subscribe(Sync::kAbonentListUpdatedEventId, &GuiController::_OnAbonentListUpdated);
}

void GuiController::_OnDesktopConfigChanged(const Storage::NotifyList& changes) {
    if (auto config = ChangedRecord<DesktopConfig, DesktopConfigValue>(changes))
        _bridge->pushDesktopConfig(std::move(config));
}

void GuiController::_OnUserPreferencesChanged(const Storage::NotifyList& changes) {
    std::shared_ptr<const UserPreferencesValue> before;
    const auto preferences = ChangedRecord<UserPreferences, UserPreferencesValue>(changes, &before);
    if (!preferences)
        return;
    _bridge->pushUserPreferences(preferences);
    // Loading a catalogue and retranslating the window is costly next to the other settings, so it
    // is done only when the language itself differs.
    if (before && before->Language != preferences->Language)
        SetLanguage(preferences->Language);
}

void GuiController::_OnAudioConfigChanged(const Storage::NotifyList& changes) {
    if (auto audio = ChangedRecord<AudioConfig, AudioConfigValue>(changes))
        _bridge->pushAudioConfig(std::move(audio));
}

void GuiController::_OnConnectionStateChanged(const Storage::NotifyList& changes) {
    if (auto state = ChangedRecord<DesktopConnectionState, DesktopConnectionStateValue>(changes))
        _PushConnectionState(std::move(state));
}

void GuiController::_OnAppWindowPropertiesChanged(const Storage::NotifyList& changes) {
    if (auto window = ChangedRecord<AppWindowProperties, AppWindowPropertiesValue>(changes))
        _bridge->pushAppWindowProperties(std::move(window));
}

void GuiController::_OnAbonentsLocalDataChanged(const Storage::NotifyList& changes) {
    if (auto localData = ChangedRecord<AbonentsLocalData, AbonentsLocalDataValue>(changes))
        _PushAbonentsLocalData(std::move(localData));
}

void GuiController::_OnAbonentListReset(const Sync::Event& event) {
    // The cast relies on the subscription: this handler is registered only for the reset event's
    // id. The same holds for the casts in the other event handlers.
    std::shared_ptr<const AbonentsListModel::ConversationList> list =
        static_cast<const AbonentListResetEvent&>(event).List;
    // A reset without a list stands for an empty one, so the model is never handed null.
    if (!list)
        list = std::make_shared<const AbonentsListModel::ConversationList>();
    // The function shares the list, which therefore outlives the event. The plain model pointer is
    // enough, since the destructor drops queued functions before it destroys the model.
    _OnGuiThread([model = _model.get(), list = std::move(list)] { model->resetAbonents(list); });
}

void GuiController::_OnAbonentListUpdated(const Sync::Event& event) {
    const auto& updated = static_cast<const AbonentListUpdatedEvent&>(event);
    std::shared_ptr<const AbonentsListModel::ConversationList> changed = updated.Changed;
    std::shared_ptr<const AbonentsListModel::AbonentRefList> deleted = updated.Deleted;
    // Changes are queued before deletions, so for an abonent named in both lists the removal comes
    // last. A null or empty list queues nothing.
    if (changed && !changed->empty())
        _OnGuiThread(
            [model = _model.get(), changed = std::move(changed)] { model->updateAbonents(changed); });
    if (deleted && !deleted->empty())
        _OnGuiThread(
            [model = _model.get(), deleted = std::move(deleted)] { model->removeAbonents(deleted); });
}

void GuiController::_OnRtpInputEvent(const Sync::Event& event) {
    _PushRtpInputState(static_cast<int32_t>(static_cast<const RtpInputReport&>(event).GetData()));
}

void GuiController::_OnInputDeviceState(const Sync::Event& event) {
    // The event carries the input's state only, so the output's is asked of the brain. An input
    // failure with a working output is pushed as (false, true).
    _PushAudioDevicesState(static_cast<const InputDeviceReport&>(event).GetData(), _brain->OutputDeviceOk());
}

void GuiController::_OnOutputDeviceState(const Sync::Event& event) {
    _PushAudioDevicesState(_brain->InputDeviceOk(), static_cast<const OutputDeviceReport&>(event).GetData());
}

void GuiController::_PushConnectionState(std::shared_ptr<const DesktopConnectionStateValue> state) {
    // The four values go in one function, so no other queued update comes between them. Enabled is
    // used twice: connected but not enabled gives the text "Connected, inactive" and sets the
    // enabled property to false.
    _OnGuiThread([bridge = _bridge.get(), state = std::move(state)] {
        bridge->setActiveServer(
            QString::fromStdWString(BrevantCommon::ActiveServerToString(state->ActiveServer)));
        bridge->setConnectionState(state->ConnectedToServer, state->Enabled);
        bridge->setConnectedToServer(state->ConnectedToServer);
        bridge->setEnabled(state->Enabled);
    });
}

void GuiController::_PushAbonentsLocalData(std::shared_ptr<const AbonentsLocalDataValue> localData) {
    _OnGuiThread(
        [model = _model.get(), localData = std::move(localData)] { model->setLocalData(localData); });
}

void GuiController::_PushRtpInputState(int32_t state) {
    // Active gives true and Inactive gives false; with another value the function returns and the
    // window keeps what it shows.
    bool active = false;
    if (state == static_cast<int32_t>(Network::RtpInputEvent::Active))
        active = true;
    else if (state != static_cast<int32_t>(Network::RtpInputEvent::Inactive))
        return;
    _OnGuiThread([bridge = _bridge.get(), active] {
        // The same flag feeds the boolean property and the status text, which keeps the two in
        // step.
        bridge->setRtpInputStreamActive(active);
        bridge->setRtpStreamState(active);
    });
}

void GuiController::_PushAudioDevicesState(bool inputOk, bool outputOk) {
    _OnGuiThread(
        [bridge = _bridge.get(), inputOk, outputOk] { bridge->setAudioDevicesState(inputOk, outputOk); });
}

void GuiController::_OnGuiThread(std::function<void()> f) {
    _guiQueue->Run(std::move(f));
}

void GuiController::SetLanguage(int32_t language) {
    // The translator and the engine are tested inside the queued function, on the thread where Run
    // creates them. A request that runs before the translator exists has no effect, which is
    // harmless because Run reads the stored language itself.
    _OnGuiThread([this, language] {
        if (_translator)
            _ReloadTranslator(language);
        // Installing a translator does not refresh QML texts that are already on screen; this
        // evaluates their bindings again.
        if (_engine)
            _engine->retranslate();
    });
}

void GuiController::_ReloadTranslator(int32_t language) {
    // Taken out while its contents are replaced, then installed again so that Qt announces the new
    // language. On the first call there is nothing to remove. If the load fails the translator is
    // empty and the source texts are shown.
    QCoreApplication::removeTranslator(_translator.get());
    _translator->load(CatalogueOf(language));
    QCoreApplication::installTranslator(_translator.get());
}

int GuiController::Run(int* argc, char** argv) {
    DCHECK(argc != nullptr);
    // A controller runs its window once; a second call would replace the application under the
    // existing engine.
    DCHECK(!_application);
    // Qt honours this attribute only if it is set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    // Qt keeps a reference to the argument count, which is why Run takes a pointer: the caller's
    // variable must live as long as the application.
    _application = std::make_unique<QGuiApplication>(*argc, argv);
    _translator = std::make_unique<QTranslator>();
    // Run reads through the storage proxy, whereas the handlers and the functions posted to the
    // hub use the storage itself.
    const auto preferences =
        Storage::GetValue<UserPreferencesValue>(*_brain->_keyStorageProxy, UserPreferencesKey());
    // Without stored preferences the window starts in English.
    SetLanguage(preferences ? preferences->Language : English);
    RegisterUiResources();
    // Must come before the window is loaded, because its QML imports are resolved during the load.
    _RegisterQmlTypes();
    // On failure the event loop is not started and the stored geometry is left as it was.
    if (!_LoadWindow()) {
        _Write(L"Failed to load QML engine");
        return kLoadFailed;
    }
    int result = 0;
    {
        // SIGINT and SIGTERM close the window, so that the program ends in order.
        std::unique_ptr<QSocketNotifier> termination;
        // With a negative descriptor there is nothing to watch, and the window runs without this
        // way of closing.
        if (os::TerminationSignals::Descriptor() >= 0) {
            termination = std::make_unique<QSocketNotifier>(os::TerminationSignals::Descriptor(),
                                                            QSocketNotifier::Read);
            QObject::connect(termination.get(), &QSocketNotifier::activated, _application.get(),
                             [this, notifier = termination.get()] {
                                 // The notifier fires for as long as its descriptor is readable,
                                 // so it is switched off first; one signal is enough to close.
                                 notifier->setEnabled(false);
                                 _CloseOnTermination();
                             });
        }
        result = _application->exec();
    }
    // Called after the loop has ended, when the bridge holds the final geometry. The call waits
    // for the store, so the record is there when Run returns.
    _bridge->writeAppWindowPropertiesToStorage();
    return result;
}

void GuiController::_RegisterQmlTypes() {
    // A local static is initialised once in the process, so another controller does not register
    // the types again. The comma gives the void call a value to store.
    static const bool registered = (RegisterQmlTypesOnce(), true);
    (void)registered;
}

bool GuiController::_LoadWindow() {
    _engine = std::make_unique<QQmlApplicationEngine>();
    // Connected before the load, so that errors found while loading reach the log as well.
    QObject::connect(_engine.get(), &QQmlEngine::warnings, _engine.get(),
                     [this](const QList<QQmlError>& warnings) { _OnQmlWarnings(warnings); });
    // Set before the load because bindings look these names up as the window is built. The context
    // does not own the two objects; the controller does, and it destroys the engine first.
    _engine->rootContext()->setContextProperty(QStringLiteral("_abonents_list_model"), _model.get());
    _engine->rootContext()->setContextProperty(QStringLiteral("QmlBridge"), _bridge.get());
    _engine->load(_qmlUrl);
    // load returns no result; a window that could not be built shows only by the missing root
    // object.
    return !_engine->rootObjects().isEmpty();
}

void GuiController::_OnQmlWarnings(const QList<QQmlError>& warnings) {
    for (const QQmlError& warning : warnings)
        _Write(L"QML warning: " + warning.toString().toStdWString());
}

void GuiController::_Write(const std::wstring& text) {
    // Without a log the text is dropped.
    if (_log)
        _log->Write(_prefix + text);
}

void GuiController::_CloseOnTermination() {
    // Called by the notifier from the event loop and not inside a signal handler, so logging and
    // closing windows are allowed here.
    const int signal = os::TerminationSignals::Wait();
    _Write(Format(L"Signal %d: closing the window", signal));
    // The list is a copy, so windows that disappear while closing do not disturb the loop. Closing
    // them first lets their own close handling run before the loop is told to quit.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->close();
    // Also when no window was open or one refused to close.
    QCoreApplication::quit();
}

} // namespace BrvDesktop
