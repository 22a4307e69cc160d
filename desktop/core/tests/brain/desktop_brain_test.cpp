#include "brain/desktop_brain.h"

#include "records/record_types.h"
#include "storage/typed_values.h"
#include "support/hub_config.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace BrvDesktop;

// Records what the brain asks of the voice chain.
struct FakeAudioClient final : Media::IDesktopRtpAudioClient {
    std::vector<std::string>* calls;
    bool inputOk = true;
    bool outputOk = true;
    BrevantCommon::ClientRtpParams lastParams;
    uint32_t lastRecordMs = 0, lastPlaybackMs = 0;
    bool lastEcho = false;
    std::function<void(Network::RtpInputEvent)> callback;

    explicit FakeAudioClient(std::vector<std::string>* c) : calls(c) {}
    ErrInfo Result(bool ok) {
        ErrInfo r = ERR_INFO("Fake::Device");
        return ok ? r : r.SetErrStr(L"device refused").SetChecked();
    }
    ErrInfo SetInputDevice(const Media::AudioDevice&) override {
        calls->push_back("in");
        return Result(inputOk);
    }
    ErrInfo SetOutputDevice(const Media::AudioDevice&) override {
        calls->push_back("out");
        return Result(outputOk);
    }
    void SetSampleMixEnabled(bool e) override { calls->push_back(e ? "mix1" : "mix0"); }
    void SetInputMuted(bool m) override { calls->push_back(m ? "inMute1" : "inMute0"); }
    void SetOutputMuted(bool m) override { calls->push_back(m ? "outMute1" : "outMute0"); }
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
    void Stop(bool withLog) override { calls->push_back(withLog ? "stopLog" : "stop"); }
};

class DesktopBrainTest : public testing::Test {
protected:
    std::unique_ptr<DesktopBrain> Make() {
        Core::BaseBrainConfig config = test::HubConfigIn(dir.WPath());
        config.initialValues = initialValues;
        DesktopBrainParts parts;
        parts.createAudioClient = [this] {
            auto client = std::make_unique<FakeAudioClient>(&calls);
            audio = client.get();
            client->inputOk = inputOk;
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
    Storage::KeyValueList initialValues;
};

TEST_F(DesktopBrainTest, CreatesTheFivePersistentRecordsWithTheirOperations) {
    auto brain = Make();
    auto& storage = *brain->_keyStorage;
    const auto config = Storage::GetValue<DesktopConfigValue>(storage, DesktopConfigKey());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->AbonentUniq, config->ClientUniq + L".00");
    EXPECT_EQ(config->DesktopRtpPort, 6799u);
    EXPECT_NE(Storage::GetValue<UserPreferencesValue>(storage, UserPreferencesKey()), nullptr);
    EXPECT_NE(Storage::GetValue<AudioConfigValue>(storage, AudioConfigKey()), nullptr);
    EXPECT_NE(Storage::GetValue<AppWindowPropertiesValue>(storage, AppWindowPropertiesKey()), nullptr);
    EXPECT_NE(Storage::GetValue<AbonentsLocalDataValue>(storage, AbonentsLocalDataKey()), nullptr);
    EXPECT_EQ(storage.Get(DesktopConnectionStateKey()), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"in", "out", "mix0", "inMute0", "outMute0"}));
    EXPECT_TRUE(brain->InputDeviceOk());
}

TEST_F(DesktopBrainTest, ConfigurationOfAnotherTypeIsReplaced) {
    initialValues.emplace_back(DesktopConfigKey(), std::make_shared<AudioConfigValue>());
    auto brain = Make();
    const auto config = Storage::GetValue<DesktopConfigValue>(*brain->_keyStorage, DesktopConfigKey());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->ServerJsonPortA, 15351u);
}

TEST_F(DesktopBrainTest, ConnectedStateRestartsVoiceWithFixedDelays) {
    auto brain = Make();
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

    brain->_keyStorage->Set(DesktopConnectionStateKey(),
                            std::make_shared<DesktopConnectionStateValue>(*state), nullptr);
    EXPECT_EQ(Count("reset"), 1u); // equal state: nothing

    auto louder = std::make_shared<DesktopConnectionStateValue>(*state);
    louder->InputGain = 3.0f;
    brain->_keyStorage->Set(DesktopConnectionStateKey(), louder, nullptr);
    EXPECT_EQ(Count("reset"), 2u);

    brain->_keyStorage->Set(DesktopConnectionStateKey(), std::make_shared<DesktopConnectionStateValue>(),
                            nullptr);
    EXPECT_EQ(Count("stop"), 1u);
    brain->_keyStorage->Set(DesktopConnectionStateKey(), nullptr, nullptr);
    EXPECT_EQ(Count("stop"), 2u);
}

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
    audio->inputOk = true;
    auto prefs = std::make_shared<UserPreferencesValue>();
    prefs->Language = Russian;
    brain->_keyStorage->Set(UserPreferencesKey(), prefs, nullptr);
    EXPECT_TRUE(brain->InputDeviceOk());
}

TEST_F(DesktopBrainTest, LifecycleWithHeadlessGuiController) {
    Core::BaseBrainConfig config = test::HubConfigIn(dir.WPath());
    DesktopBrain brain(config);
    ASSERT_TRUE(brain.Init().IsOk());
    EXPECT_NE(brain.GetGuiController(), nullptr);
    ASSERT_TRUE(brain.Start().IsOk());
    brain.Stop();
    brain.Deinit();
    EXPECT_EQ(brain.GetGuiController(), nullptr);
}

} // namespace
