/*
 * Exercises a DesktopBrain in a temporary directory and checks how records stored under their keys
 * reach the voice chain. Make() gives the brain a factory for a fake audio client that appends a
 * short tag per call to the fixture's calls vector, so tests compare the order of calls as well as
 * their arguments. Most tests store a record and read the tags on the next line, because the brain
 * reacts before Set returns. Tests about events or shutdown go through Init, Start, Stop and
 * Deinit in that order, and one of them runs the real voice chain with just the GUI controller
 * replaced.
 */
#include "brain/desktop_brain.h"

#include "gui/headless_gui_controller.h"
#include "records/record_types.h"
#include "storage/typed_values.h"
#include "support/hub_config.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "sync/event.h"
#include "sync/event_ids.h"

#include <gtest/gtest.h>
#include <mutex>
#include <utility>

namespace {

using namespace BrvDesktop;

// Records what the brain asks of the voice chain.
struct FakeAudioClient final : Media::IDesktopRtpAudioClient {
    // Borrowed from the fixture. The brain that owns this client is a local of the test body, so
    // it is gone before the vector is.
    std::vector<std::string>* calls;
    // Read on every device selection, so a test can flip it on a live client and the next
    // selection gives the new result.
    bool inputOk = true;
    bool outputOk = true;
    // Arguments of the latest ResetRtp; an earlier call's values are overwritten, so tests count
    // the "reset" tags separately.
    BrevantCommon::ClientRtpParams lastParams;
    uint32_t lastRecordMs = 0, lastPlaybackMs = 0;
    bool lastEcho = false;
    // The handler the brain installs; a test calls it to play an RTP input report coming from the
    // voice chain.
    std::function<void(Network::RtpInputEvent)> callback;

    explicit FakeAudioClient(std::vector<std::string>* c) : calls(c) {}
    // A freshly made ErrInfo counts as success; giving it an error text is what turns it into a
    // refusal.
    ErrInfo Result(bool ok) {
        ErrInfo r = ERR_INFO("Fake::Device");
        return ok ? r : r.SetErrStr(L"device refused").SetChecked();
    }
    // The tag is written before the result is chosen, so a refused selection still shows up in
    // calls.
    ErrInfo SetInputDevice(const Media::AudioDevice&) override {
        calls->push_back("in");
        return Result(inputOk);
    }
    ErrInfo SetOutputDevice(const Media::AudioDevice&) override {
        calls->push_back("out");
        return Result(outputOk);
    }
    // The argument is folded into the tag, so comparing one list of strings checks the call, its
    // flag and its place in the order.
    void SetSampleMixEnabled(bool e) override { calls->push_back(e ? "mix1" : "mix0"); }
    void SetInputMuted(bool m) override { calls->push_back(m ? "inMute1" : "inMute0"); }
    void SetOutputMuted(bool m) override { calls->push_back(m ? "outMute1" : "outMute0"); }
    // Leaves no tag, which is why the expected call lists show nothing for it.
    void SetRtpInputCallback(std::function<void(Network::RtpInputEvent)> cb) override {
        callback = std::move(cb);
    }
    ErrInfo ResetRtp(const BrevantCommon::ClientRtpParams& p, uint32_t rec, uint32_t play,
                     bool echo) override {
        calls->push_back("reset");
        lastParams = p;
        lastRecordMs = rec;
        lastPlaybackMs = play;
        lastEcho = echo;
        return ERR_INFO("Fake::ResetRtp");
    }
    // The two tags differ as whole strings, so Count("stop") does not include a stop that was
    // asked to log.
    void Stop(bool withLog) override { calls->push_back(withLog ? "stopLog" : "stop"); }
};

// The cast is unchecked: Id must be the id the handler was subscribed with, and that event must
// carry a bool.
template <int32_t Id> bool DeviceStateOf(const Sync::Event& event) {
    return static_cast<const Sync::EventData<Id, bool>&>(event).GetData();
}

class DesktopBrainTest : public testing::Test {
protected:
    // Builds a brain whose constructor already creates the audio client and applies the initial
    // records. Set inputOk, outputOk and initialValues before calling this, since later changes to
    // them do not reach the brain.
    std::unique_ptr<DesktopBrain> Make() {
        Core::BaseBrainConfig config = test::HubConfigIn(dir.WPath());
        config.initialValues = initialValues;
        DesktopBrainParts parts;
        parts.createAudioClient = [this] {
            auto client = std::make_unique<FakeAudioClient>(&calls);
            // The brain takes ownership of the client; this raw pointer is the test's way in and
            // is valid while the brain exists.
            audio = client.get();
            client->inputOk = inputOk;
            client->outputOk = outputOk;
            return client;
        };
        return std::make_unique<DesktopBrain>(config, std::move(parts));
    }
    std::shared_ptr<DesktopConnectionStateValue> ConnectedState() {
        auto s = std::make_shared<DesktopConnectionStateValue>();
        s->ConnectedToServer = true;
        s->ClientIpAddr1 = L"127.0.1.10";
        s->ClientRtpPort = 6799;
        s->ActiveServerIpAddr1 = L"127.0.1.1";
        s->ActiveServerRtpPort = 7000;
        s->SamplingRate = 16000;
        // Differs from the 30 and 15 expected in ResetRtp, so the test can tell that the delays of
        // the state are not what voice is started with.
        s->RtpQueueParams = {90, 60};
        return s;
    }
    size_t Count(const std::string& call) {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    test::TempDir dir;
    std::vector<std::string> calls;
    FakeAudioClient* audio = nullptr;
    bool inputOk = true;
    bool outputOk = true;
    Storage::KeyValueList initialValues;
};

TEST_F(DesktopBrainTest, CreatesTheFivePersistentRecordsWithTheirOperations) {
    auto brain = Make();
    auto& storage = *brain->_keyStorage;
    const auto config = Storage::GetValue<DesktopConfigValue>(storage, DesktopConfigKey());
    ASSERT_NE(config, nullptr);
    // The operator id is derived from the client id: the same text with ".00" added.
    EXPECT_EQ(config->AbonentUniq, config->ClientUniq + L".00");
    EXPECT_EQ(config->DesktopRtpPort, 6799u);
    EXPECT_NE(Storage::GetValue<UserPreferencesValue>(storage, UserPreferencesKey()), nullptr);
    EXPECT_NE(Storage::GetValue<AudioConfigValue>(storage, AudioConfigKey()), nullptr);
    EXPECT_NE(Storage::GetValue<AppWindowPropertiesValue>(storage, AppWindowPropertiesKey()), nullptr);
    EXPECT_NE(Storage::GetValue<AbonentsLocalDataValue>(storage, AbonentsLocalDataKey()), nullptr);
    // The connection state is not among the records made at construction; it stays absent until
    // something stores it.
    EXPECT_EQ(storage.Get(DesktopConnectionStateKey()), nullptr);
    // Devices are selected first, then the mix flag and both mutes are set. There is no reset or
    // stop, as no connection state has been stored yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"in", "out", "mix0", "inMute0", "outMute0"}));
    EXPECT_TRUE(brain->InputDeviceOk());
}

TEST_F(DesktopBrainTest, ConfigurationOfAnotherTypeIsReplaced) {
    // A value of the wrong record type sits under the configuration key before the brain is built.
    // The typed read below must still find a configuration, with its server port filled in.
    initialValues.emplace_back(DesktopConfigKey(), std::make_shared<AudioConfigValue>());
    auto brain = Make();
    const auto config = Storage::GetValue<DesktopConfigValue>(*brain->_keyStorage, DesktopConfigKey());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->ServerJsonPortA, 15351u);
}

TEST_F(DesktopBrainTest, ConnectedStateRestartsVoiceWithFixedDelays) {
    auto brain = Make();
    // Drops the tags left by construction, so the counts below belong to the stores in this test.
    calls.clear();
    auto state = ConnectedState();
    brain->_keyStorage->Set(DesktopConnectionStateKey(), state, nullptr);
    ASSERT_EQ(Count("reset"), 1u);
    EXPECT_EQ(audio->lastParams.ServerIpAddress1, L"127.0.1.1");
    EXPECT_EQ(audio->lastParams.ServerPort, 7000u);
    EXPECT_EQ(audio->lastParams.ClientPort, 6799u);
    EXPECT_EQ(audio->lastParams.SamplingRate, 16000u);
    EXPECT_EQ(audio->lastParams.RtpQueueParams, (BrevantCommon::RtpQueueParams{30, 15}));
    EXPECT_EQ(audio->lastRecordMs, 100u);
    EXPECT_FALSE(audio->lastEcho);

    // A new object with the same contents: the change check compares values, not pointers, so
    // voice is not interrupted.
    brain->_keyStorage->Set(DesktopConnectionStateKey(),
                            std::make_shared<DesktopConnectionStateValue>(*state), nullptr);
    EXPECT_EQ(Count("reset"), 1u); // equal state: nothing

    auto louder = std::make_shared<DesktopConnectionStateValue>(*state);
    // One differing field is enough for a restart, even though addresses, ports and rate are the
    // same.
    louder->InputGain = 3.0f;
    brain->_keyStorage->Set(DesktopConnectionStateKey(), louder, nullptr);
    EXPECT_EQ(Count("reset"), 2u);

    // A default state is not connected, so it leads to a stop instead of a reset.
    brain->_keyStorage->Set(DesktopConnectionStateKey(), std::make_shared<DesktopConnectionStateValue>(),
                            nullptr);
    EXPECT_EQ(Count("stop"), 1u);
    // Removing the state stops voice as well, even though it was already stopped, which takes the
    // count from 1 to 2.
    brain->_keyStorage->Set(DesktopConnectionStateKey(), nullptr, nullptr);
    EXPECT_EQ(Count("stop"), 2u);
}

// Only the input mute differs from the defaults, yet both setters run, giving "inMute1" and
// "outMute0". Storing an equal copy afterwards adds nothing, so the list stays at two tags.
TEST_F(DesktopBrainTest, MuteChangeSetsBothFlags) {
    auto brain = Make();
    calls.clear();
    auto muted = std::make_shared<AudioConfigValue>();
    muted->InputMuted = true;
    brain->_keyStorage->Set(AudioConfigKey(), muted, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"inMute1", "outMute0"}));
    brain->_keyStorage->Set(AudioConfigKey(), std::make_shared<AudioConfigValue>(*muted), nullptr);
    EXPECT_EQ(calls.size(), 2u);
}

// Language and devices share one record, so a change of language selects both devices again. That
// unchanged results post no event is checked by the first select() call of the event test further
// down.
TEST_F(DesktopBrainTest, LanguageChangeSelectsDevicesAgainWithoutEventWhenResultsStay) {
    auto brain = Make();
    calls.clear();
    auto prefs = std::make_shared<UserPreferencesValue>();
    prefs->Language = Russian;
    brain->_keyStorage->Set(UserPreferencesKey(), prefs, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"in", "out"}));
    EXPECT_TRUE(brain->InputDeviceOk());
}

TEST_F(DesktopBrainTest, DeviceResultChangeIsRemembered) {
    inputOk = false;
    auto brain = Make();
    EXPECT_FALSE(brain->InputDeviceOk());
    EXPECT_TRUE(brain->OutputDeviceOk());
    // Flips the flag on the live client, because Make() copied the fixture's flag when the client
    // was created. The language is changed too, so that the stored record differs and the devices
    // are selected again.
    audio->inputOk = true;
    auto prefs = std::make_shared<UserPreferencesValue>();
    prefs->Language = Russian;
    brain->_keyStorage->Set(UserPreferencesKey(), prefs, nullptr);
    EXPECT_TRUE(brain->InputDeviceOk());
}

TEST_F(DesktopBrainTest, LifecycleWithHeadlessGuiController) {
    // Declared before the brain and so destroyed after it, which lets it catch the lines written
    // during shutdown.
    test::LogCapture log;
    Core::BaseBrainConfig config = test::HubConfigIn(dir.WPath());
    DesktopBrainParts parts = DesktopBrain::DefaultParts();
    parts.createGuiController = [](DesktopBrain*, int32_t id) { return new HeadlessGuiController(id); };
    DesktopBrain brain(config, std::move(parts));
    ASSERT_TRUE(brain.Init().IsOk());
    EXPECT_NE(brain.GetGuiController(), nullptr);
    ASSERT_TRUE(brain.Start().IsOk());
    brain.Stop();
    brain.Deinit();
    EXPECT_EQ(brain.GetGuiController(), nullptr);
    // The real voice chain is stopped with a line per part.
    for (const wchar_t* line :
         {L"_audioReader has stopped", L"_streamAudioMan has stopped", L"_audioWriter has stopped"})
        EXPECT_EQ(log.Count(line), 1u) << line;
}

TEST_F(DesktopBrainTest, DeinitStopsTheVoiceChainWithItsLogLines) {
    auto brain = Make();
    ASSERT_TRUE(brain->Init().IsOk());
    ASSERT_TRUE(brain->Start().IsOk());
    brain->Stop();
    // Cleared after Stop, so the list shows what Deinit does by itself: one stop with logging,
    // unlike the plain "stop" of a disconnected state.
    calls.clear();
    brain->Deinit();
    EXPECT_EQ(calls, (std::vector<std::string>{"stopLog"}));
}

TEST_F(DesktopBrainTest, RtpInputReportAndChangedDeviceResultsArePosted) {
    // The mutex and the list are captured by reference in handlers that run on the brain's side
    // while the test thread polls. They are declared before the brain so that they outlive it.
    std::mutex mutex;
    std::vector<std::pair<int32_t, int>> events;
    auto record = [&](int32_t id, int value) {
        std::lock_guard lock(mutex);
        events.emplace_back(id, value);
    };
    auto brain = Make();
    brain->Subscribe(Sync::kRtpInputEventId, [&](const Sync::Event& e) {
        using Report = Sync::EventData<Sync::kRtpInputEventId, Network::RtpInputEvent>;
        record(e.GetId(), static_cast<int>(static_cast<const Report&>(e).GetData()));
    });
    brain->Subscribe(Sync::kInputDeviceStateEventId, [&](const Sync::Event& e) {
        record(e.GetId(), DeviceStateOf<Sync::kInputDeviceStateEventId>(e));
    });
    brain->Subscribe(Sync::kOutputDeviceStateEventId, [&](const Sync::Event& e) {
        record(e.GetId(), DeviceStateOf<Sync::kOutputDeviceStateEventId>(e));
    });
    ASSERT_TRUE(brain->Init().IsOk());
    ASSERT_TRUE(brain->Start().IsOk());
    // Calling an empty std::function would throw, so the test ends here if the brain installed no
    // handler.
    ASSERT_TRUE(audio->callback);
    audio->callback(Network::RtpInputEvent::Inactive);

    auto prefs = std::make_shared<UserPreferencesValue>();
    // Sets both results and stores a changed copy of the preferences. The languages alternate,
    // Russian, English, Russian, starting from the default English, so each store differs from the
    // one before and triggers a selection.
    auto select = [&](Language language, bool in, bool out) {
        // Flags and store change together inside the brain's synchronous call, which must finish
        // before select() returns because the lambda refers to its arguments.
        brain->DoVoidFuncSync([&] {
            audio->inputOk = in;
            audio->outputOk = out;
            prefs = std::make_shared<UserPreferencesValue>(*prefs);
            prefs->Language = language;
            brain->_keyStorage->Set(UserPreferencesKey(), prefs, nullptr);
        });
    };
    select(Russian, true, true);   // same results: nothing posted
    select(English, false, true);  // input only
    select(Russian, false, false); // output only
    // Waits for at least three, so that a surplus event fails the comparison below instead of
    // making the wait run out.
    ASSERT_TRUE(test::WaitUntil([&] {
        std::lock_guard lock(mutex);
        return events.size() >= 3;
    }));
    brain->Stop();
    brain->Deinit();
    // Inactive is recorded as 1 and a refused device as 0. The results go from true/true to
    // true/true, false/true and false/false, which gives no event, one for input and one for
    // output.
    const std::vector<std::pair<int32_t, int>> expected{{Sync::kRtpInputEventId, 1},
                                                        {Sync::kInputDeviceStateEventId, 0},
                                                        {Sync::kOutputDeviceStateEventId, 0}};
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, expected);
}

TEST_F(DesktopBrainTest, RateWithoutVoicePayloadTypeStopsVoiceAndIsLogged) {
    test::LogCapture log;
    auto brain = Make();
    // 4294967295 is the largest uint32_t; finding it unchanged in the log shows that the rate is
    // printed as unsigned, not as -1.
    for (uint32_t rate : {8000u, 22050u, 44100u, 999u, 4294967295u}) {
        SCOPED_TRACE(rate);
        // Cleared for each rate, so every pass must produce its own "stop", even though the pass
        // before has already stopped voice.
        calls.clear();
        auto state = ConnectedState();
        state->SamplingRate = rate;
        brain->_keyStorage->Set(DesktopConnectionStateKey(), state, nullptr);
        EXPECT_EQ(calls, (std::vector<std::string>{"stop"}));
        // The rate is part of the searched text, so lines of earlier passes do not add to this
        // count.
        EXPECT_EQ(log.Count(L"DesktopBrain: Sampling rate " + std::to_wstring(rate) +
                            L" has no voice payload type"),
                  1u);
        // The refusal concerns voice alone: the stored state keeps the rate as given and stays
        // connected.
        const auto stored =
            Storage::GetValue<DesktopConnectionStateValue>(*brain->_keyStorage, DesktopConnectionStateKey());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->SamplingRate, rate);
        EXPECT_TRUE(stored->ConnectedToServer);
    }
}

} // namespace
