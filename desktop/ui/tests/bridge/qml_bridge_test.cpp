/*
 * Drives a QmlBridge against a running DesktopBrain and checks what reaches the store, the hub and
 * the bridge's own signals. The tests run on the GUI thread, while store changes and state
 * requests can arrive on another one, so the fixture's subscriptions copy them into vectors
 * guarded by one mutex. To check the way from bridge to store, a test calls the bridge and then
 * reads WritesOf, which first lets the hub catch up. For the opposite way it pushes records
 * through OnHub and processes Qt events until they arrive. Requests and status texts are covered
 * by parameter tables.
 */
#include "bridge/qml_bridge.h"

#include "brain/desktop_brain.h"
#include "controller/desktop_events.h"
#include "storage/typed_values.h"
#include "support/fixed_device_hints.h"
#include "support/hub_config.h"
#include "support/qt_print.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTranslator>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace BrvDesktop;

// One store change as the hub thread saw it.
struct Write {
    std::wstring key;
    // Empty when the change carries no operation info.
    std::wstring operation;
    Storage::ValuePtr value;
};

// A request for a new state of the operator's own intercom, copied out of the event so that it can
// be checked after the event is gone.
struct Request {
    BrevantCommon::IntercomAbonentRef partner;
    int32_t wanted;
};

// A started hub with the desktop's records in a fresh directory, and a bridge on this (GUI) thread.
class QmlBridgeTest : public testing::Test {
protected:
    // dir is declared before brain, so the directory exists when the configuration is built from
    // it and is removed only after the hub is destroyed. Both subscriptions are made before Start,
    // so that nothing recorded by the tests can slip past them while the hub starts.
    QmlBridgeTest() : brain(test::HubConfigIn(dir.WPath()), DesktopBrainParts{}) {
        brain._keyStorage->SubscribeAll([this](const Storage::NotifyList& changes) {
            std::lock_guard lock(mutex);
            for (const auto& c : changes)
                writes.push_back({c.key, c.operationInfo ? c.operationInfo->operation : L"", c.newValue});
        });
        brain.Subscribe(Sync::kSelfIntercomStateChangeRequestedEventId, [this](const Sync::Event& e) {
            const auto& request = static_cast<const SelfIntercomStateChangeRequestedEvent&>(e);
            std::lock_guard lock(mutex);
            requests.push_back({request.Partner, request.WantedState});
        });
        bridge = std::make_unique<QmlBridge>(&brain);
        EXPECT_TRUE(brain.Start().IsOk());
    }
    // The hub is stopped while the bridge still exists, because functions queued through OnHub
    // hold a plain pointer to it. Stopping cannot be left to brain's own destructor either: the
    // mutex and the vectors that the callbacks use are declared after brain and so are destroyed
    // before it.
    ~QmlBridgeTest() override {
        brain.Stop();
        bridge.reset();
    }

    // The store changes of key, once everything posted to the hub so far has run.
    std::vector<Write> WritesOf(const std::wstring& key) {
        // The mutex is taken only after this wait. The store callback locks it too, so holding it
        // here could leave the hub and this thread waiting for each other.
        brain.DoVoidFuncSync([] {});
        std::lock_guard lock(mutex);
        std::vector<Write> found;
        for (const auto& w : writes) {
            if (w.key == key)
                found.push_back(w);
        }
        return found;
    }
    // Queues f for the hub thread, where the GUI controller's handlers push; nothing here waits for it
    // other than through the bridge.
    void OnHub(std::function<void()> f) { brain.DoVoidFuncAsync(std::move(f)); }
    // Reads the current value from the store without going through the bridge, to give a test its
    // starting record or its expected value.
    template <typename Stored> std::shared_ptr<const Stored> StoredValue(const std::wstring& key) {
        return Storage::GetValue<Stored>(*brain._keyStorageProxy, key);
    }

    test::TempDir dir;
    DesktopBrain brain;
    std::unique_ptr<QmlBridge> bridge;
    std::mutex mutex;
    std::vector<Write> writes;
    std::vector<Request> requests;
};

// The first two numbers are arguments of the call; the last two are what the posted request must
// hold.
struct RequestCase {
    int abonentType;
    int voiceState;
    int32_t referenceType;
    int32_t wanted;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RequestCase. It makes a failure name its row.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << "type=" << c.abonentType << " voice=" << c.voiceState;
}

class QmlBridgeRequestTest : public QmlBridgeTest, public testing::WithParamInterface<RequestCase> {};

// The request arrives through the hub, so the test waits for it. The predicate frees the mutex
// each time it returns, and the test locks it only after the wait, because a std::mutex cannot be
// locked twice by one thread.
TEST_P(QmlBridgeRequestTest, PostsTheWantedStateTowardsThePartner) {
    const RequestCase& c = GetParam();
    bridge->requestNewSelfIntercomState(QStringLiteral("partner-7"), c.abonentType, c.voiceState);
    ASSERT_TRUE(test::WaitUntil([&] {
        std::lock_guard lock(mutex);
        return !requests.empty();
    }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].partner.Id, L"partner-7");
    EXPECT_EQ(requests[0].partner.Type, c.referenceType);
    EXPECT_EQ(requests[0].wanted, c.wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QmlBridgeRequestTest,
    testing::Values(
        RequestCase{0, 0, BrevantCommon::Abonent, 0}, RequestCase{0, 1, BrevantCommon::Abonent, 2},
        RequestCase{0, 4, BrevantCommon::Abonent, 1}, RequestCase{0, 5, BrevantCommon::Abonent, 3},
        RequestCase{0, 2, BrevantCommon::Abonent, 0}, RequestCase{0, 8, BrevantCommon::Abonent, 0},
        RequestCase{0, 15, BrevantCommon::Abonent, 3}, RequestCase{0, 6, BrevantCommon::Abonent, 1},
        RequestCase{1, 1, BrevantCommon::Group, 2}, RequestCase{2, 4, BrevantCommon::GatewayChannel, 1},
        RequestCase{3, 5, BrevantCommon::Abonent, 3}, RequestCase{-1, 5, BrevantCommon::Abonent, 3}));

// The Russian catalogue installed for the life of the object.
class RussianTranslator {
public:
    RussianTranslator() {
        EXPECT_TRUE(_translator.load(QStringLiteral(":/ru_RU")));
        QCoreApplication::installTranslator(&_translator);
    }
    // Translators are installed for the whole application, so one left behind would turn the
    // English texts that later tests expect into Russian.
    ~RussianTranslator() { QCoreApplication::removeTranslator(&_translator); }

private:
    QTranslator _translator;
};

// One row: the call to make, the getter to read afterwards and the text expected in each language.
// The table's lambdas capture nothing, which lets them convert to the plain function pointer in
// apply.
struct StatusCase {
    const char* call;
    void (*apply)(QmlBridge&);
    QString (QmlBridge::*get)() const;
    const char* english;
    const char* russian;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.call;
}

class QmlBridgeStatusTest : public QmlBridgeTest, public testing::WithParamInterface<StatusCase> {};

// The same call is made twice, first without and then with the catalogue. The status itself is
// equal the second time, so Russian appears only if the setter builds its text anew on each call.
// The getter is called on *bridge because std::unique_ptr has no ->* operator.
TEST_P(QmlBridgeStatusTest, ShowsTheStatusTextInBothLanguages) {
    const StatusCase& c = GetParam();
    c.apply(*bridge);
    EXPECT_EQ(((*bridge).*c.get)(), QString::fromUtf8(c.english));
    RussianTranslator russian;
    c.apply(*bridge);
    EXPECT_EQ(((*bridge).*c.get)(), QString::fromUtf8(c.russian));
}

// While disconnected the second argument makes no difference; while connected it chooses between
// active and inactive. The audio text gives input and output a line each, so the rows with one
// failing device also show that the two are not swapped.
INSTANTIATE_TEST_SUITE_P(
    Table, QmlBridgeStatusTest,
    testing::Values(
        StatusCase{"setConnectionState(false,true)", [](QmlBridge& b) { b.setConnectionState(false, true); },
                   &QmlBridge::connectionState, "Disconnected", "Отключено"},
        StatusCase{"setConnectionState(false,false)",
                   [](QmlBridge& b) { b.setConnectionState(false, false); }, &QmlBridge::connectionState,
                   "Disconnected", "Отключено"},
        StatusCase{"setConnectionState(true,true)", [](QmlBridge& b) { b.setConnectionState(true, true); },
                   &QmlBridge::connectionState, "Connected, active", "Подключено, активно"},
        StatusCase{"setConnectionState(true,false)", [](QmlBridge& b) { b.setConnectionState(true, false); },
                   &QmlBridge::connectionState, "Connected, inactive", "Подключено, неактивно"},
        StatusCase{"setAudioDevicesState(true,false)",
                   [](QmlBridge& b) { b.setAudioDevicesState(true, false); }, &QmlBridge::audioDevicesState,
                   "Input: OK\nOutput: error", "Вход: OK\nВыход: ошибка"},
        StatusCase{"setAudioDevicesState(false,true)",
                   [](QmlBridge& b) { b.setAudioDevicesState(false, true); }, &QmlBridge::audioDevicesState,
                   "Input: error\nOutput: OK", "Вход: ошибка\nВыход: OK"},
        StatusCase{"setRtpStreamState(true)", [](QmlBridge& b) { b.setRtpStreamState(true); },
                   &QmlBridge::rtpStreamState, "OK", "OK"},
        StatusCase{"setRtpStreamState(false)", [](QmlBridge& b) { b.setRtpStreamState(false); },
                   &QmlBridge::rtpStreamState, "Inactive", "Неактивен"}));

// Both calls with false as first argument give "Disconnected", so the second one emits nothing
// although its other argument differs. Only the change to "Connected, active" brings the count to
// 2.
TEST_F(QmlBridgeTest, StatusTextSignalsOnlyWhenTheTextChanges) {
    QSignalSpy changed(bridge.get(), &QmlBridge::connectionStateChanged);
    bridge->setConnectionState(false, false);
    bridge->setConnectionState(false, true);
    EXPECT_EQ(changed.count(), 1);
    bridge->setConnectionState(true, true);
    EXPECT_EQ(changed.count(), 2);
}

// The bridge starts unconnected and with X at 100, so setting those values again emits nothing.
// The move to 5 is signalled but not stored: the geometry reaches the store through
// writeAppWindowPropertiesToStorage.
TEST_F(QmlBridgeTest, PlainSettersSignalOnlyOnChange) {
    QSignalSpy server(bridge.get(), &QmlBridge::activeServerChanged);
    QSignalSpy connected(bridge.get(), &QmlBridge::connectedToServerChanged);
    QSignalSpy x(bridge.get(), &QmlBridge::appWindowXChanged);
    bridge->setActiveServer(QStringLiteral("B"));
    bridge->setActiveServer(QStringLiteral("B"));
    bridge->setConnectedToServer(false);
    bridge->setAppWindowX(100);
    bridge->setAppWindowX(5);
    EXPECT_EQ(server.count(), 1);
    EXPECT_EQ(connected.count(), 0);
    EXPECT_EQ(x.count(), 1);
    EXPECT_EQ(bridge->activeServer(), QStringLiteral("B"));
    EXPECT_EQ(bridge->appWindowX(), 5);
    EXPECT_TRUE(WritesOf(AppWindowPropertiesKey()).empty());
}

// QT_VERSION_STR is fixed when this test is compiled, while qVersion() asks the Qt library in use,
// so the two numbers can differ.
TEST_F(QmlBridgeTest, QtVersionNamesTheBuildAndTheRunTime) {
    EXPECT_EQ(bridge->qtVersionDetails(),
              QStringLiteral("compiled against: %1, run-time: %2")
                  .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
}

// The fixture builds the bridge before the catalogue is installed, so a text fixed at construction
// would fail here.
TEST_F(QmlBridgeTest, QtVersionTextIsTranslated) {
    RussianTranslator russian;
    EXPECT_EQ(bridge->qtVersionDetails(),
              QStringLiteral(u"версия при сборке: %1, выполняется: %2")
                  .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
}

// Installing a catalogue leaves a status text that is already made as it was; the next change of
// status brings the new language.
TEST_F(QmlBridgeTest, StatusTextKeepsItsLanguageUntilTheStatusChanges) {
    bridge->setConnectionState(false, false);
    RussianTranslator russian;
    EXPECT_EQ(bridge->connectionState(), QStringLiteral("Disconnected"));
    bridge->setConnectionState(true, false);
    EXPECT_EQ(bridge->connectionState(), QStringLiteral(u"Подключено, неактивно"));
}

// The last check fails if the final line is added without its line break.
TEST_F(QmlBridgeTest, ReadsTheLicenceTextLineByLine) {
    const QString text = bridge->thirdPartyLicenseLgplV3();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<html>")));
    EXPECT_TRUE(text.contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
}

// The hints hold one input and one output device, yet each list has two entries: "Default" is put
// in front by the listing itself. The id is expected as decimal text of the number derived from
// the device's name.
TEST_F(QmlBridgeTest, ListsDevicesDefaultFirst) {
    test::FixedDeviceHints hints({{L"USB Mic", true, false}, {L"Speakers", false, true}});
    bridge->SetDeviceHintSourceForTest(&hints);
    const QVariantList inputs = bridge->getInputAudioDevices();
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Default"));
    EXPECT_EQ(inputs[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("USB Mic"));
    EXPECT_EQ(inputs[1].toMap().value(QStringLiteral("id")).toString(),
              QString::number(Media::AudioDeviceId(L"USB Mic")));
    const QVariantList outputs = bridge->getOutputAudioDevices();
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(outputs[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Speakers"));
}

// Gives both flags in one record, the unit in which they are pushed and stored.
std::shared_ptr<const AudioConfigValue> Mutes(bool input, bool output) {
    auto r = std::make_shared<AudioConfigValue>();
    r->InputMuted = input;
    r->OutputMuted = output;
    return r;
}

// The first push equals the bridge's starting state and emits nothing. The second changes only the
// output flag, yet both signals are expected once, because the pair is compared and announced as a
// whole.
TEST_F(QmlBridgeTest, AudioConfigPushSignalsBothOnlyWhenThePairChanges) {
    QSignalSpy input(bridge.get(), &QmlBridge::inputMutedChanged);
    QSignalSpy output(bridge.get(), &QmlBridge::outputMutedChanged);
    OnHub([target = bridge.get()] {
        target->pushAudioConfig(Mutes(false, false));
        target->pushAudioConfig(Mutes(false, true));
    });
    ASSERT_TRUE(test::WaitProcessingEvents([&] { return bridge->outputMuted(); }));
    EXPECT_EQ(input.count(), 1);
    EXPECT_EQ(output.count(), 1);
    EXPECT_FALSE(bridge->inputMuted());
    EXPECT_TRUE(WritesOf(AudioConfigKey()).empty()); // a push is not written back
}

// A default record is pushed, and the four signals must come in the order x, y, width, height.
// Unlike the setters, this push does not skip values that are equal.
TEST_F(QmlBridgeTest, WindowPushSignalsAllFourEvenWhenEqual) {
    std::vector<std::string> order;
    const std::pair<void (QmlBridge::*)(), const char*> geometrySignals[] = {
        {&QmlBridge::appWindowXChanged, "x"},
        {&QmlBridge::appWindowYChanged, "y"},
        {&QmlBridge::appWindowWidthChanged, "w"},
        {&QmlBridge::appWindowHeightChanged, "h"}};
    // The name is copied into n because a structured binding cannot be captured by name before
    // C++20.
    for (const auto& [changed, name] : geometrySignals)
        QObject::connect(bridge.get(), changed, [&order, n = name] { order.push_back(n); });
    OnHub([target = bridge.get()] {
        target->pushAppWindowProperties(std::make_shared<AppWindowPropertiesValue>());
    });
    ASSERT_TRUE(test::WaitProcessingEvents([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"x", "y", "w", "h"}));
    EXPECT_EQ(bridge->appWindowWidth(), 1200);
}

// The preferences are pushed last, so once the language has arrived both configurations must have
// been handled, provided the order is kept. Two name signals show that the first record was
// applied as well and not skipped in favour of the second.
TEST_F(QmlBridgeTest, PushesFromTheHubReachTheSettingsInOrder) {
    auto first = std::make_shared<DesktopConfigValue>();
    first->ClientName = L"first";
    auto second = std::make_shared<DesktopConfigValue>(*first);
    second->ClientName = L"second";
    auto prefs = std::make_shared<UserPreferencesValue>();
    prefs->Language = Russian;
    QSignalSpy name(bridge->settings(), &Ui::Settings::clientNameChanged);
    OnHub([target = bridge.get(), first, second, prefs] {
        target->pushDesktopConfig(first);
        target->pushDesktopConfig(second);
        target->pushUserPreferences(prefs);
    });
    ASSERT_TRUE(test::WaitProcessingEvents([&] { return bridge->settings()->uiLanguage() == 1; }));
    EXPECT_EQ(bridge->settings()->clientName(), QStringLiteral("second"));
    EXPECT_EQ(name.count(), 2);
}

// No events are processed between the push and the check, so a push that was merely queued would
// fail here.
TEST_F(QmlBridgeTest, PushOnTheGuiThreadRunsAtOnce) {
    auto config = std::make_shared<DesktopConfigValue>();
    config->ClientName = L"here";
    bridge->pushDesktopConfig(config);
    EXPECT_EQ(bridge->settings()->clientName(), QStringLiteral("here"));
}

// Each write carries both flags as they stood at that call, which gives the pairs true/false,
// false/false and false/true. A write that read the flags later, on the hub, could show the final
// pair three times. The repeated false adds neither a signal nor a write.
TEST_F(QmlBridgeTest, MuteTogglesAreWrittenInOrder) {
    QSignalSpy input(bridge.get(), &QmlBridge::inputMutedChanged);
    bridge->setInputMuted(true);
    bridge->setInputMuted(false);
    bridge->setInputMuted(false); // no change: nothing written
    bridge->setOutputMuted(true);
    EXPECT_EQ(input.count(), 2);
    const auto written = WritesOf(AudioConfigKey());
    ASSERT_EQ(written.size(), 3u);
    const bool expected[][2] = {{true, false}, {false, false}, {false, true}};
    for (size_t i = 0; i < written.size(); ++i) {
        const auto value = Storage::ValueCast<AudioConfigValue>(written[i].value);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->InputMuted, expected[i][0]);
        EXPECT_EQ(value->OutputMuted, expected[i][1]);
        EXPECT_EQ(written[i].operation, L"QmlBridge::writeAudioConfigToStorage");
    }
    const auto last = StoredValue<AudioConfigValue>(AudioConfigKey());
    EXPECT_TRUE(last->OutputMuted);
}

// The settings are filled from the store and the flags then raised by hand, so the records to
// write equal the stored ones. The write must clear the flags all the same, or the settings would
// go on counting as modified.
TEST_F(QmlBridgeTest, SettingsWithoutEditsWriteNothingButClearTheFlags) {
    bridge->pushDesktopConfig(StoredValue<DesktopConfigValue>(DesktopConfigKey()));
    bridge->pushUserPreferences(StoredValue<UserPreferencesValue>(UserPreferencesKey()));
    bridge->settings()->setConfigModified(true);
    bridge->settings()->setUserPreferencesModified(true);
    bridge->writeSettingsToStorage();
    EXPECT_FALSE(bridge->settings()->configModified());
    EXPECT_FALSE(bridge->settings()->userPreferencesModified());
    EXPECT_TRUE(WritesOf(DesktopConfigKey()).empty());
    EXPECT_TRUE(WritesOf(UserPreferencesKey()).empty());
}

// The edit raises the flag of the configuration only, so the preferences stay unwritten. The
// address with its leading zero passes the validator and must not be normalised on the way to the
// store.
TEST_F(QmlBridgeTest, EditedConfigurationIsWrittenAlone) {
    bridge->pushDesktopConfig(StoredValue<DesktopConfigValue>(DesktopConfigKey()));
    bridge->pushUserPreferences(StoredValue<UserPreferencesValue>(UserPreferencesKey()));
    bridge->settings()->setServerIpAddrA1(QStringLiteral("010.0.0.1"));
    bridge->writeSettingsToStorage();
    const auto written = WritesOf(DesktopConfigKey());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].operation, L"QmlBridge::writeSettingsToStorage");
    // Stored as typed.
    EXPECT_EQ(Storage::ValueCast<DesktopConfigValue>(written[0].value)->ServerIpAddrA1, L"010.0.0.1");
    EXPECT_TRUE(WritesOf(UserPreferencesKey()).empty());
}

// The settings are disabled before the call returns, while the stored values come back only as
// events are processed. The two enabled signals are the switch off and the switch on. By then the
// typed name is replaced and no longer counts as an edit.
TEST_F(QmlBridgeTest, ResetDisablesTheSettingsUntilTheStoredValuesAreBack) {
    const auto stored = StoredValue<DesktopConfigValue>(DesktopConfigKey());
    bridge->pushDesktopConfig(stored);
    bridge->settings()->setClientName(QStringLiteral("typed"));
    QSignalSpy enabled(bridge->settings(), &Ui::Settings::enabledChanged);
    bridge->resetSettingsFromStorage();
    EXPECT_FALSE(bridge->settings()->enabled());
    ASSERT_TRUE(test::WaitProcessingEvents([&] { return bridge->settings()->enabled(); }));
    EXPECT_EQ(enabled.count(), 2);
    EXPECT_EQ(bridge->settings()->clientName(), QString::fromStdWString(stored->ClientName));
    EXPECT_FALSE(bridge->settings()->modified());
}

// The writes are read directly here, since WritesOf waits for the hub and would hide a write that
// was still queued. A negative X is stored as it is, and Y keeps its starting value of 100 because
// the record is written whole.
TEST_F(QmlBridgeTest, WindowGeometryIsStoredBeforeTheWriteReturns) {
    bridge->setAppWindowX(-20);
    bridge->setAppWindowHeight(600);
    bridge->writeAppWindowPropertiesToStorage();
    std::lock_guard lock(mutex); // no wait: the write has run already
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().key, AppWindowPropertiesKey());
    EXPECT_EQ(writes.back().operation, L"QmlBridge::writeAppWindowPropertiesToStorage");
    const auto value = Storage::ValueCast<AppWindowPropertiesValue>(writes.back().value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->X, -20);
    EXPECT_EQ(value->Y, 100);
    EXPECT_EQ(value->Height, 600);
}

// The same object is written twice and must be reported twice, so equal data is not filtered out
// here as it is for the settings. The last comparison is between pointers: the store has to hand
// on the very object it was given, not a copy.
TEST_F(QmlBridgeTest, LocalDataIsWrittenEvenWhenEqual) {
    auto data = std::make_shared<AbonentsLocalDataValue>();
    data->Data[{BrevantCommon::Group, L"g1"}] = {3, true};
    bridge->writeAbonentsLocalDataToStorage(data);
    bridge->writeAbonentsLocalDataToStorage(data);
    const auto written = WritesOf(AbonentsLocalDataKey());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].operation, L"QmlBridge::writeAbonentsLocalDataToStorage");
    EXPECT_EQ(written[1].value, data);
}

} // namespace
