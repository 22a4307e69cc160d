/*
 * Converts the setup message and its login and connect extensions to and from JSON. The extensions
 * run the setup code first, then handle their own keys and, on reading, refuse values they cannot
 * work with. Per-channel lists are flattened into numbered keys such as "gain-in-0", with
 * "max-chans" telling the reader how many indexes to look for. Unset channel entries are left out
 * and come back as their "not set" markers.
 */
#include "messages/json_msg_setup.h"

#include "json/value.h"

namespace Network::Brevant {
namespace {

constexpr wchar_t kGainIn[] = L"gain-in-";
constexpr wchar_t kGainOut[] = L"gain-out-";
constexpr wchar_t kChanId[] = L"chan-id-";
constexpr wchar_t kChanName[] = L"chan-name-";
constexpr wchar_t kTestMode[] = L"test-mode-";
constexpr uint32_t kMaxPort = 65535;

// Writes the elements that pass keep under their channel keys; raises highest to the last index written.
template <typename T, typename Keep, typename Put>
void WriteChannels(JSON::Value& value, const wchar_t* prefix, const std::vector<T>& list, int32_t& highest,
                   Keep keep, Put put) {
    // Gaps are allowed: for gains {-6, not set, 3} only keys 0 and 2 are written and highest
    // becomes 2. The value carries over between calls, so it ends as the largest index over all
    // the lists.
    for (size_t i = 0; i < list.size(); ++i) {
        if (!keep(list[i]))
            continue;
        put(value.Item(MakeChannelKey(prefix, static_cast<int32_t>(i))), list[i]);
        highest = std::max(highest, static_cast<int32_t>(i));
    }
}

// Takes an unsigned 32-bit value, so a negative number cast by the caller turns into a huge one
// and fails the upper limit.
bool PortInRange(uint32_t port) {
    return port >= 1 && port <= kMaxPort;
}

} // namespace

// Writing and reading both build their keys here, so the two sides cannot drift apart: "chan-id-"
// with 3 gives "chan-id-3".
std::wstring MakeChannelKey(const wchar_t* prefix, int32_t index) {
    return prefix + std::to_wstring(index);
}

JsonMsgSetup::JsonMsgSetup() : JsonMsgSetup(L"setup") {}

// Derived messages pass their own wire name through here; it also appears in the error text for a
// wrong channel count.
JsonMsgSetup::JsonMsgSetup(std::wstring name) : JsonMsg(std::move(name)) {}

ErrInfo JsonMsgSetup::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsg::Serialize(v);
    if (!base.IsOk())
        return base;
    // Stays -1 when no channel entry is written, which tells that case from a highest index of 0.
    int32_t highest = -1;
    // Compares with a limit just above the -10000 marker rather than for equality, so a marker
    // slightly changed by rounding still counts as not set.
    const auto levelSet = [](float f) { return f > -9999.0f; };
    const auto textSet = [](const std::wstring& t) { return !t.empty(); };
    const auto putFloat = [](JSON::Value& item, float f) { item.SetDouble(f); };
    const auto putText = [](JSON::Value& item, const std::wstring& t) { item.SetString(t); };
    WriteChannels(v, kGainIn, GainIn, highest, levelSet, putFloat);
    WriteChannels(v, kGainOut, GainOut, highest, levelSet, putFloat);
    WriteChannels(v, kChanId, ChanId, highest, textSet, putText);
    WriteChannels(v, kChanName, ChanName, highest, textSet, putText);
    WriteChannels(
        v, kTestMode, TestMode, highest, [](int32_t m) { return m != kNotSetTestMode; },
        [](JSON::Value& item, int32_t m) { item.SetUInt(static_cast<uint32_t>(m)); });
    // The count is one more than the highest index: if index 3 is the last one written, the value
    // is 4. Unset entries after it are lost, so a list of 8 may be read back as 4. Without the key
    // the reader assumes 0 channels.
    if (highest != -1)
        v.Item(L"max-chans").SetInt(highest + 1);
    // May be left out because the reader's default is the same empty string.
    if (!DeviceName.empty())
        v.Item(L"device-name").SetString(DeviceName);
    // Unlike the channel entries, these are written even when not set, so the markers themselves
    // go over the wire.
    v.Item(L"nominal-level").SetDouble(NominalLevel);
    v.Item(L"level-overflow").SetDouble(LevelOverflow);
    v.Item(L"silence-audio-thr").SetDouble(SilenceAudioThr);
    v.Item(L"silence-count-thr").SetUInt(SilenceCountThr);
    v.Item(L"rtp-delay-max").SetUInt(RtpDelayMax);
    v.Item(L"rtp-delay").SetUInt(RtpDelay);
    v.Item(L"errors").SetString(Errors);
    v.Item(L"enabled").SetBool(Enabled);
    return ERR_INFO("Network::Brevant::JsonMsgSetup::Serialize");
}

ErrInfo JsonMsgSetup::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsg::Deserialize(v);
    if (!base.IsOk())
        return base;
    ErrInfo result = ERR_INFO("Network::Brevant::JsonMsgSetup::Deserialize");
    DeviceName = v.GetString(L"device-name", L"");
    // 64 channels are accepted, 65 are refused. The refusal comes before the lists are resized,
    // but DeviceName has been replaced by then.
    const int32_t n = v.GetInt(L"max-chans", 0);
    // The count sizes five lists: a hostile value must not allocate without bound.
    if (n < 0 || n > kMaxChannels)
        return result.SetErrStr(L"wrong 'max-chans' value in '" + _name + L"' message!");
    const auto count = static_cast<size_t>(n);
    // All five lists get the same length, which lets the loop use one index for them; entries of
    // an earlier message are discarded.
    GainIn.assign(count, kNotSetLevel);
    GainOut.assign(count, kNotSetLevel);
    ChanId.assign(count, L"");
    ChanName.assign(count, L"");
    TestMode.assign(count, kNotSetTestMode);
    for (int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        // A missing key yields the marker, which restores the gaps the writer skipped.
        GainIn[k] = static_cast<float>(v.GetDouble(MakeChannelKey(kGainIn, i), kNotSetLevel));
        GainOut[k] = static_cast<float>(v.GetDouble(MakeChannelKey(kGainOut, i), kNotSetLevel));
        ChanId[k] = v.GetString(MakeChannelKey(kChanId, i), L"");
        ChanName[k] = v.GetString(MakeChannelKey(kChanName, i), L"");
        TestMode[k] = static_cast<int32_t>(v.GetUInt(MakeChannelKey(kTestMode, i), kNotSetTestMode));
    }
    NominalLevel = v.GetFloat(L"nominal-level", kNotSetLevel);
    LevelOverflow = v.GetFloat(L"level-overflow", kNotSetLevel);
    SilenceAudioThr = v.GetFloat(L"silence-audio-thr", kNotSetLevel);
    // Absent counts and delays become 0xFFFFFFFF, so 0 remains usable as a real value.
    SilenceCountThr = v.GetUInt(L"silence-count-thr", kNotSetCount);
    RtpDelayMax = v.GetUInt(L"rtp-delay-max", kNotSetCount);
    RtpDelay = v.GetUInt(L"rtp-delay", kNotSetCount);
    Errors = v.GetString(L"errors", L"");
    Enabled = v.GetBool(L"enabled", false);
    return result;
}

JsonMsgLogin::JsonMsgLogin() : JsonMsgSetup(L"login") {}

ErrInfo JsonMsgLogin::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsgSetup::Serialize(v);
    if (!base.IsOk())
        return base;
    // The peer type travels as text and is turned back into its number on reading, so both
    // conversions must know the same names.
    v.Item(L"peer-type").SetString(BrevantCommon::PeerTypeToString(PeerType));
    v.Item(L"peer-id").SetString(PeerId);
    v.Item(L"rtp-addr").SetString(RtpAddr);
    v.Item(L"rtp-addr2").SetString(RtpAddr2);
    v.Item(L"rtp-port").SetUInt(RtpPort);
    v.Item(L"num-chans").SetUInt(NumChans);
    v.Item(L"chan-mask").SetUInt(ChanMask);
    v.Item(L"build-ver").SetString(BuildVer);
    v.Item(L"build-date").SetString(BuildDate);
    v.Item(L"hw-firmware").SetString(HwFirmware);
    v.Item(L"fp-firmware").SetString(FpFirmware);
    v.Item(L"login").SetString(Login);
    v.Item(L"password").SetString(Password);
    return ERR_INFO("Network::Brevant::JsonMsgLogin::Serialize");
}

ErrInfo JsonMsgLogin::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsgSetup::Deserialize(v);
    if (!base.IsOk())
        return base;
    ErrInfo result = ERR_INFO("Network::Brevant::JsonMsgLogin::Deserialize");
    PeerType = BrevantCommon::PeerTypeFromString(v.GetString(L"peer-type", L""));
    PeerId = v.GetString(L"peer-id", L"");
    RtpAddr = v.GetString(L"rtp-addr", L"");
    RtpAddr2 = v.GetString(L"rtp-addr2", L"");
    // An absent port becomes 0 and -1 becomes 4294967295; the range check below refuses both.
    RtpPort = static_cast<uint32_t>(v.GetInt(L"rtp-port", 0));
    NumChans = static_cast<uint32_t>(v.GetInt(L"num-chans", 0));
    ChanMask = static_cast<uint32_t>(v.GetInt(L"chan-mask", 0));
    BuildVer = v.GetString(L"build-ver", L"");
    BuildDate = v.GetString(L"build-date", L"");
    HwFirmware = v.GetString(L"hw-firmware", L"");
    FpFirmware = v.GetString(L"fp-firmware", L"");
    Login = v.GetString(L"login", L"");
    Password = v.GetString(L"password", L"");
    // Either address alone is enough. The check runs after the fields are assigned, so a refused
    // login still holds the values it read.
    if (PeerId.empty() || (RtpAddr.empty() && RtpAddr2.empty()) || !PortInRange(RtpPort) || NumChans == 0)
        return result.SetErrStr(L"wrong 'login' message!");
    return result;
}

JsonMsgConnect::JsonMsgConnect() : JsonMsgSetup(L"connect") {}

// The channel and level keys of the setup part are written as well, so a connect message can carry
// both.
ErrInfo JsonMsgConnect::Serialize(JSON::Value& v) const {
    ErrInfo base = JsonMsgSetup::Serialize(v);
    if (!base.IsOk())
        return base;
    v.Item(L"rtp-port").SetUInt(RtpPort);
    v.Item(L"redund-role").SetUInt(RedundRole);
    v.Item(L"sampling-rate").SetUInt(SamplingRate);
    return ERR_INFO("Network::Brevant::JsonMsgConnect::Serialize");
}

ErrInfo JsonMsgConnect::Deserialize(const JSON::Value& v) {
    ErrInfo base = JsonMsgSetup::Deserialize(v);
    if (!base.IsOk())
        return base;
    ErrInfo result = ERR_INFO("Network::Brevant::JsonMsgConnect::Deserialize");
    RtpPort = static_cast<uint32_t>(v.GetInt(L"rtp-port", 0));
    RedundRole = v.GetUInt(L"redund-role", 0);
    SamplingRate = static_cast<uint32_t>(v.GetInt(L"sampling-rate", 0));
    // An absent sampling rate reads as 0 and is refused, while an absent "redund-role" is accepted
    // as 0.
    if (!PortInRange(RtpPort) || SamplingRate == 0)
        return result.SetErrStr(L"wrong 'connect' message!");
    return result;
}

} // namespace Network::Brevant
