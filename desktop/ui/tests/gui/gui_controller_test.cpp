/*
 * Runs a real DesktopBrain with its GuiController on a small QML window and checks what passes
 * between hub, storage, bridge, list model and window. A test first sets the fixture's fields and
 * document, then calls StartBrain, whose factories read them. RunWindow queues the test's body on
 * the GUI thread and enters the Qt loop. That body posts events or stores records for the hub and
 * pumps Qt events until the bridge or model shows the result. It ends by closing the window, which
 * lets Run return.
 */
#include "gui/gui_controller.h"

#include "brain/desktop_brain.h"
#include "bridge/qml_bridge.h"
#include "controller/desktop_events.h"
#include "model/abonents_list_model.h"
#include "records/record_types.h"
#include "storage/typed_values.h"
#include "support/headless_qt.h"
#include "support/hub_config.h"
#include "support/log_capture.h"
#include "support/qt_print.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "sync/event.h"
#include "sync/event_ids.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace BrvDesktop;

// The initializer registers the environment before main, so it is set up ahead of the first test.
// GoogleTest owns the object; the pointer just gives the call a place to run.
[[maybe_unused]] testing::Environment* const kHeadlessQt =
    testing::AddGlobalTestEnvironment(new test::HeadlessQt);

// A window bound to the bridge's geometry both ways, as the program's window is.
constexpr char kWindowDocument[] = R"(import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    id: window
    visible: true
    x: QmlBridge.appWindowX
    y: QmlBridge.appWindowY
    width: QmlBridge.appWindowWidth
    height: QmlBridge.appWindowHeight
    Binding { target: QmlBridge; property: "appWindowX"; value: window.x }
    Binding { target: QmlBridge; property: "appWindowY"; value: window.y }
    Binding { target: QmlBridge; property: "appWindowWidth"; value: window.width }
    Binding { target: QmlBridge; property: "appWindowHeight"; value: window.height }
}
)";

// Device selection with chosen results; nothing else happens.
class FakeAudioClient final : public Media::IDesktopRtpAudioClient {
public:
    FakeAudioClient(bool inputOk, bool outputOk) : _inputOk(inputOk), _outputOk(outputOk) {}
    ErrInfo SetInputDevice(const Media::AudioDevice&) override { return Result(_inputOk); }
    ErrInfo SetOutputDevice(const Media::AudioDevice&) override { return Result(_outputOk); }
    void SetSampleMixEnabled(bool) override {}
    void SetInputMuted(bool) override {}
    void SetOutputMuted(bool) override {}
    void SetRtpInputCallback(std::function<void(Network::RtpInputEvent)>) override {}
    // Returns an ErrInfo with no error text, the same value Result gives for success.
    ErrInfo ResetRtp(const BrevantCommon::ClientRtpParams&, uint32_t, uint32_t, bool) override {
        return ERR_INFO("FakeAudioClient::ResetRtp");
    }
    void Stop(bool) override {}

private:
    // An error text is what turns the result into a failure, so with outputOk false the bridge
    // ends up showing "Output: error".
    static ErrInfo Result(bool ok) {
        ErrInfo result = ERR_INFO("FakeAudioClient::SetDevice");
        if (!ok) {
            result.SetErrStr(L"no such device");
            result.SetChecked();
        }
        return result;
    }
    bool _inputOk;
    bool _outputOk;
};

// The same id gives an equal Ref each time, so tests call this again to name a partner to delete
// or to key its local data. Id "a" gets the name "Partner a".
BrevantCommon::ConversationInfo Conversation(const std::wstring& id) {
    BrevantCommon::ConversationInfo conversation;
    conversation.PartnerInfo.Ref.Id = id;
    conversation.PartnerInfo.Name = L"Partner " + id;
    return conversation;
}

// Keeps the order of ids, which the row checks rely on. No ids give an empty list, not a null
// pointer.
std::shared_ptr<Network::Brevant::ConversationList> Conversations(const std::vector<std::wstring>& ids) {
    auto list = std::make_shared<Network::Brevant::ConversationList>();
    for (const auto& id : ids)
        list->push_back(Conversation(id));
    return list;
}

Storage::KeyValue Entry(const std::wstring& key, Storage::ValuePtr value) {
    return {key, std::move(value)};
}

class GuiControllerTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes before the test body because some tests build record values before there is a
        // brain.
        EnsureRecordTypesRegistered();
        WriteDocument(kWindowDocument);
    }
    // Also stops the brain when a test left early; after a test's own StopBrain it does nothing.
    void TearDown() override { StopBrain(); }

    void WriteDocument(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // anyone loads it. Opening truncates, so a second call replaces the document under the
        // same path.
        std::ofstream(document) << text;
        url = QUrl::fromLocalFile(QString::fromStdString(document));
    }
    // The brain with the controller, started; its start handlers have run.
    void StartBrain() {
        Core::BaseBrainConfig config = test::HubConfigIn(dir.WPath());
        config.initialValues = initialValues;
        DesktopBrainParts parts;
        // The flags are read when the brain asks for the client, so a test has to set them before
        // StartBrain.
        parts.createAudioClient = [this] { return std::make_unique<FakeAudioClient>(inputOk, outputOk); };
        // The fixture keeps a plain pointer to the controller and does not delete it; it is valid
        // until StopBrain destroys the brain.
        parts.createGuiController = [this](DesktopBrain* owner, int32_t id) {
            gui = new GuiController(owner, id);
            gui->SetQmlUrlForTest(url);
            return gui;
        };
        brain = std::make_unique<DesktopBrain>(config, std::move(parts));
        ASSERT_TRUE(brain->Init().IsOk());
        ASSERT_TRUE(brain->Start().IsOk());
        // The synchronous call makes sure the subscription is in place before StartBrain returns,
        // so a later write by the window is counted.
        brain->DoVoidFuncSync([this] {
            // Counts writes by their operation name. The tests' own Store calls carry another
            // name, so they leave geometryWrites alone.
            brain->_keyStorage->SubscribeKey(AppWindowPropertiesKey(), [this](const Storage::NotifyList& c) {
                if (!c.empty() && c.front().operationInfo &&
                    c.front().operationInfo->operation == L"QmlBridge::writeAppWindowPropertiesToStorage")
                    ++geometryWrites;
            });
        });
    }
    // Stop and Deinit must come before the brain is destroyed. Clearing gui keeps it from pointing
    // at a controller that has gone, and the check on brain makes a second call harmless.
    void StopBrain() {
        if (!brain)
            return;
        brain->Stop();
        brain->Deinit();
        brain.reset();
        gui = nullptr;
    }
    // Runs the window; onWindow runs on the GUI thread after what the hub's start handlers queued.
    int RunWindow(std::function<void()> onWindow) {
        // The queued call waits until Run processes events. If the document fails to load, Run
        // returns without a loop and onWindow is not called, which the load tests rely on.
        QMetaObject::invokeMethod(gui->BridgeForTest(), std::move(onWindow), Qt::QueuedConnection);
        return gui->Run(&argc, argv);
    }
    // Null when no window is open. The test documents have one window, so the first is the one
    // meant.
    static QWindow* Window() {
        const auto windows = QGuiApplication::topLevelWindows();
        return windows.isEmpty() ? nullptr : windows.front();
    }
    static void CloseWindow() {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            window->close();
    }
    // Stores value on the hub thread, as the program's writers do.
    void Store(const std::wstring& key, Storage::ValuePtr value) {
        // Key and value are captured by copy because the lambda may run after Store has returned.
        brain->DoVoidFuncAsync([this, key, value] {
            brain->_keyStorage->Set(key, value, Storage::NewSystemOperationInfo(L"GuiControllerTest"));
        });
    }
    QmlBridge& Bridge() { return *gui->BridgeForTest(); }
    AbonentsListModel& Model() { return *gui->ModelForTest(); }
    // Callers check rowCount first, so the row exists.
    QString RowId(int row) {
        return Model().data(Model().index(row), AbonentsListModel::AbonentIdRole).toString();
    }

    // Must stay declared before document, whose initializer uses it. It also outlives brain, which
    // is destroyed earlier as a later member.
    test::TempDir dir;
    std::string document = dir.Path() + "/Window.qml";
    QUrl url;
    Storage::KeyValueList initialValues;
    bool inputOk = true;
    // Differs from inputOk so that a mix-up of the two devices would show in the state text.
    bool outputOk = false;
    std::unique_ptr<DesktopBrain> brain;
    GuiController* gui = nullptr;
    // Atomic because the hub's subscription increments it while the test thread reads it.
    std::atomic<int> geometryWrites{0};
    // Writable storage for argv. It lives in the fixture with argc because a Qt application needs
    // both to stay valid for as long as it exists.
    char name[16] = "gui_test";
    char* argv[2] = {name, nullptr};
    int argc = 1;
};

TEST_F(GuiControllerTest, GeometryOfTheClosingWindowIsFoundAtTheNextStart) {
    auto stored = std::make_shared<AppWindowPropertiesValue>();
    stored->X = 40;
    stored->Y = 50;
    stored->Width = 640;
    stored->Height = 620;
    initialValues.push_back(Entry(AppWindowPropertiesKey(), stored));
    StartBrain();
    const int result = RunWindow([&] {
        QWindow* window = Window();
        ASSERT_NE(window, nullptr);
        // The window's bindings read the bridge, so this also shows that the stored record reached
        // the bridge before the body ran.
        EXPECT_EQ(window->geometry(), QRect(40, 50, 640, 620));
        window->setGeometry(70, 80, 500, 610);
        // The Binding elements carry the new geometry back to the bridge. The wait lets all four
        // values arrive before the window closes.
        EXPECT_TRUE(test::WaitProcessingEvents([&] {
            return Bridge().appWindowX() == 70 && Bridge().appWindowY() == 80 &&
                   Bridge().appWindowWidth() == 500 && Bridge().appWindowHeight() == 610;
        }));
        CloseWindow();
    });
    EXPECT_EQ(result, 0);
    // Four values changed but there is one write, so the geometry is not stored property by
    // property, nor written back when the stored record is loaded.
    EXPECT_EQ(geometryWrites.load(), 1);
    // The first brain must be gone before another one opens the same directory.
    StopBrain();

    // This brain gets no initialValues and is not started, so the record it finds can come only
    // from what the first brain left in the directory.
    DesktopBrain next(test::HubConfigIn(dir.WPath()), DesktopBrainParts{});
    const auto found =
        Storage::GetValue<AppWindowPropertiesValue>(*next._keyStorage, AppWindowPropertiesKey());
    ASSERT_NE(found, nullptr);
    // The cast picks the comparison of the plain geometry struct, leaving the record's own base
    // out.
    EXPECT_EQ(static_cast<const AppWindowProperties&>(*found), (AppWindowProperties{70, 80, 500, 610}));
}

TEST_F(GuiControllerTest, QmlWarningsGoToTheLog) {
    // The document itself is valid, so the window opens and Run gives 0; the unknown name fails
    // only when the completion handler is evaluated.
    WriteDocument(R"(import QtQuick 2.12
import QtQuick.Window 2.12
Window { visible: true; Component.onCompleted: noSuchObject.call() }
)");
    test::LogCapture log;
    StartBrain();
    EXPECT_EQ(RunWindow([] { CloseWindow(); }), 0);
    // QML errors start with the document's URL, so this prefix ties the log line to this document
    // without fixing the position or wording after it.
    EXPECT_TRUE(log.WaitFor(L"GuiController: QML warning: " + url.toString().toStdWString()));
}

// The window goes before the objects it is bound to.
TEST_F(GuiControllerTest, ClosingTheProgramGivesNoQmlWarnings) {
    test::LogCapture log;
    StartBrain();
    EXPECT_EQ(RunWindow([] { CloseWindow(); }), 0);
    // Stopping before the count brings teardown into the check. A binding still alive when
    // QmlBridge is destroyed would be evaluated against null and give a warning.
    StopBrain();
    EXPECT_EQ(log.Count(L"QML warning"), 0u);
}

// Name becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
struct UnloadableDocument {
    const char* name;
    const char* text; // nullptr: no file
};

// GoogleTest finds this by argument lookup; without it a parameter would be printed as raw bytes,
// pointers included.
void PrintTo(const UnloadableDocument& document, std::ostream* os) {
    *os << document.name;
}

class GuiControllerLoadTest : public GuiControllerTest,
                              public testing::WithParamInterface<UnloadableDocument> {};

TEST_P(GuiControllerLoadTest, GivesMinusOneWithoutLoopOrGeometryWrite) {
    // SetUp has already written a loadable window, so it must be removed for the case without a
    // file. The url still points to that path.
    std::remove(document.c_str());
    if (GetParam().text)
        WriteDocument(GetParam().text);
    test::LogCapture log;
    StartBrain();
    bool loopRan = false;
    EXPECT_EQ(RunWindow([&] { loopRan = true; }), -1);
    EXPECT_FALSE(loopRan);
    // An empty synchronous call waits for the hub, so a geometry write queued earlier would have
    // been counted by now.
    brain->DoVoidFuncSync([] {});
    EXPECT_EQ(geometryWrites.load(), 0);
    EXPECT_EQ(log.Count(L"GuiController: Failed to load QML engine"), 1u);
}

// The three documents fail at different stages: no file to read, a missing closing brace that
// stops the parser, and correct syntax with a type that cannot be resolved.
INSTANTIATE_TEST_SUITE_P(Documents, GuiControllerLoadTest,
                         testing::Values(UnloadableDocument{"Missing", nullptr},
                                         UnloadableDocument{"Broken", "import QtQuick 2.12\nItem {"},
                                         UnloadableDocument{"UnknownType",
                                                            "import QtQuick 2.12\nNoSuchItem {}"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiControllerTest, StartPushesStoredRecordsAndInitialStates) {
    // Just one of the two mute flags is set, so swapped flags would fail the checks below.
    auto audio = std::make_shared<AudioConfigValue>();
    audio->InputMuted = true;
    auto preferences = std::make_shared<UserPreferencesValue>();
    preferences->Language = Russian;
    initialValues = {Entry(AudioConfigKey(), audio), Entry(UserPreferencesKey(), preferences)};
    StartBrain();
    const int result = RunWindow([&] {
        EXPECT_TRUE(Bridge().inputMuted());
        EXPECT_FALSE(Bridge().outputMuted());
        EXPECT_FALSE(Bridge().settings()->abonentName().isEmpty());
        EXPECT_EQ(Bridge().activeServer(), "A");
        EXPECT_FALSE(Bridge().connectedToServer());
        EXPECT_FALSE(Bridge().rtpInputStreamActive());
        // The stored language's catalogue is loaded before the pushes run.
        EXPECT_EQ(Bridge().connectionState(),
                  QCoreApplication::translate("BrvDesktop::QmlBridge", "Disconnected"));
        // Without a loaded catalogue translate returns its source text, and the comparison above
        // would pass in English. This line rules that out.
        EXPECT_NE(Bridge().connectionState(), "Disconnected");
        // With the default flags the fake accepts the input and refuses the output, giving the
        // translated form of "Input: OK" and "Output: error". "OK" itself stays untranslated.
        EXPECT_EQ(Bridge().audioDevicesState(),
                  QCoreApplication::translate("BrvDesktop::QmlBridge", "Input: ") + "OK\n" +
                      QCoreApplication::translate("BrvDesktop::QmlBridge", "Output: ") +
                      QCoreApplication::translate("BrvDesktop::QmlBridge", "error"));
        EXPECT_EQ(Bridge().rtpStreamState(),
                  QCoreApplication::translate("BrvDesktop::QmlBridge", "Inactive"));
        CloseWindow();
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GuiControllerTest, HubEventsReachTheBridgeAndTheModel) {
    using RtpInput = Sync::EventData<Sync::kRtpInputEventId, Network::RtpInputEvent>;
    using InputDevice = Sync::EventData<Sync::kInputDeviceStateEventId, bool>;
    using OutputDevice = Sync::EventData<Sync::kOutputDeviceStateEventId, bool>;
    StartBrain();
    const int result = RunWindow([&] {
        brain->Post(std::make_shared<RtpInput>(Network::RtpInputEvent::Active));
        // The body occupies the GUI thread, so the wait has to process Qt events itself for the
        // hub's update to reach the bridge.
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Bridge().rtpStreamState() == "OK"; }));
        EXPECT_TRUE(Bridge().rtpInputStreamActive());
        // A value outside the two states changes nothing; the device report after it shows it was handled.
        brain->Post(std::make_shared<RtpInput>(static_cast<Network::RtpInputEvent>(7)));
        brain->Post(std::make_shared<InputDevice>(false));
        // Output reads "error" because the fake client refused that device at start; the posted
        // event concerns the input alone.
        EXPECT_TRUE(test::WaitProcessingEvents(
            [&] { return Bridge().audioDevicesState() == "Input: error\nOutput: error"; }));
        EXPECT_TRUE(Bridge().rtpInputStreamActive());
        EXPECT_EQ(Bridge().rtpStreamState(), "OK");
        // The other flag is the brain's: the input device was selected.
        brain->Post(std::make_shared<OutputDevice>(true));
        // Input is back to "OK" although the event before reported false: that event changed the
        // text shown, not the brain's own flag.
        EXPECT_TRUE(test::WaitProcessingEvents(
            [&] { return Bridge().audioDevicesState() == "Input: OK\nOutput: OK"; }));

        brain->Post(std::make_shared<AbonentListResetEvent>(Conversations({L"a", L"b", L"c"})));
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Model().rowCount() == 3; }));
        auto deleted = std::make_shared<Network::Brevant::AbonentRefList>();
        deleted->push_back(Conversation(L"a").PartnerInfo.Ref);
        brain->Post(std::make_shared<AbonentListUpdatedEvent>(Conversations({L"d"}), deleted));
        // Deleting a and adding d leaves 3 - 1 + 1 = 3 rows, so the count alone could not show the
        // update. The first row turning from a to b does.
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Model().rowCount() == 3 && RowId(0) == "b"; }));
        // The new partner goes to the end, giving b, c, d.
        EXPECT_EQ(RowId(2), "d");
        auto onlyDeleted = std::make_shared<Network::Brevant::AbonentRefList>();
        onlyDeleted->push_back(Conversation(L"b").PartnerInfo.Ref);
        // An empty list of changes together with a deletion must still be applied: b goes, and c
        // and d remain.
        brain->Post(std::make_shared<AbonentListUpdatedEvent>(Conversations({}), onlyDeleted));
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Model().rowCount() == 2 && RowId(0) == "c"; }));
        // A reset replaces the whole list, so an empty one clears the model.
        brain->Post(std::make_shared<AbonentListResetEvent>(Conversations({})));
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Model().rowCount() == 0; }));
        CloseWindow();
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GuiControllerTest, StoreChangesReachTheBridgeAndTheModel) {
    StartBrain();
    const int result = RunWindow([&] {
        auto state = std::make_shared<DesktopConnectionStateValue>();
        state->ConnectedToServer = true;
        state->Enabled = true;
        state->ActiveServer = static_cast<int32_t>(BrevantCommon::ActiveServer::B);
        Store(DesktopConnectionStateKey(), state);
        // The bridge starts with "A", so "B" marks the arrival of the record. The checks after it
        // do not wait, so those properties must be updated no later than this one.
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Bridge().activeServer() == "B"; }));
        EXPECT_EQ(Bridge().connectionState(), "Connected, active");
        EXPECT_TRUE(Bridge().connectedToServer());
        EXPECT_TRUE(Bridge().enabled());

        auto audio = std::make_shared<AudioConfigValue>();
        audio->OutputMuted = true;
        Store(AudioConfigKey(), audio);
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Bridge().outputMuted(); }));

        auto window = std::make_shared<AppWindowPropertiesValue>();
        window->X = 33;
        Store(AppWindowPropertiesKey(), window);
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Bridge().appWindowX() == 33; }));

        // Copies the current record and changes one field, since Store replaces the whole value
        // and a fresh record would lose the other settings.
        auto config = std::make_shared<DesktopConfigValue>(
            *Storage::GetValue<DesktopConfigValue>(*brain->_keyStorageProxy, DesktopConfigKey()));
        config->AbonentName = L"Operator 7";
        Store(DesktopConfigKey(), config);
        EXPECT_TRUE(
            test::WaitProcessingEvents([&] { return Bridge().settings()->abonentName() == "Operator 7"; }));

        // The stored favourite shows in the next list.
        auto localData = std::make_shared<AbonentsLocalDataValue>();
        localData->Data[Conversation(L"f").PartnerInfo.Ref] = AbonentLocalInfo{1, true};
        Store(AbonentsLocalDataKey(), localData);
        // Posted after Store has queued its write, so the favourite is in storage when the list is
        // handled.
        brain->Post(std::make_shared<AbonentListResetEvent>(Conversations({L"f"})));
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return Model().rowCount() == 1; }));
        EXPECT_TRUE(Model().data(Model().index(0), AbonentsListModel::AbonentInFavoritesRole).toBool());

        auto russian = std::make_shared<UserPreferencesValue>();
        russian->Language = Russian;
        Store(UserPreferencesKey(), russian);
        // The translation differs from its source text only once the catalogue is installed. This
        // step comes last because the connection text above is compared in English.
        EXPECT_TRUE(test::WaitProcessingEvents([&] {
            return QCoreApplication::translate("BrvDesktop::QmlBridge", "Disconnected") != "Disconnected";
        }));
        CloseWindow();
    });
    EXPECT_EQ(result, 0);
}

} // namespace
