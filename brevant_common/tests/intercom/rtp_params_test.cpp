/*
 * Checks how the RTP parameter records read, write and judge themselves, then how stored values
 * are created by type id and carried through their text envelope, and last the form of generated
 * ids. The reading tests fill a record with other values first, because some missing members keep
 * the old value while others fall back to a default. The port table does the same to prove that a
 * missing port is overwritten.
 */
#include "intercom/rtp_params.h"

#include "json/parsing_builder.h"
#include "json/value.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace {

using BrevantCommon::ClientRtpParams;
using BrevantCommon::RtpQueueParams;
using BrvServer::ServerRtpParams;

JSON::Value Parse(const std::wstring& text) {
    JSON::Value v;
    EXPECT_TRUE(JSON::ParseText(text, &v));
    return v;
}

TEST(ClientRtpParams, MissingQueueKeepsDelaysMissingRateGives16000) {
    ClientRtpParams p;
    // The pair is the maximum delay, then the delay. Both it and the rate below are set away from
    // their defaults of 30, 15 and 16000, so keeping a value can be told from resetting it.
    p.RtpQueueParams = {40, 20};
    p.SamplingRate = 8000;
    p.FromJson(Parse(L"{\"ClientPort\":6799}"));
    EXPECT_EQ(p.RtpQueueParams, (RtpQueueParams{40, 20}));
    // Unlike the queue delays, a missing rate does not keep the 8000 set above.
    EXPECT_EQ(p.SamplingRate, 16000u);
    EXPECT_EQ(p.ClientPort, 6799u);
    p.FromJson(Parse(L"{\"RtpQueueParams\":{\"RecvDelay\":25}}"));
    // Delays are kept one by one: RecvDelay becomes 25 while the maximum of 40 stays.
    EXPECT_EQ(p.RtpQueueParams, (RtpQueueParams{40, 25}));
}

// One JSON source and the port expected from it, held in 32 bits since reading doesn't limit it to
// the range of a UDP port.
struct PortCase {
    const char* name;
    std::wstring json;
    uint32_t port;
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

class PortReading : public testing::TestWithParam<PortCase> {};

TEST_P(PortReading, ReadsSignedIntoUnsigned) {
    ServerRtpParams p;
    // Starts at 1 so that the expected 0 for a missing or textual port can come only from the
    // read.
    p.ClientPort = 1;
    p.FromJson(Parse(GetParam().json));
    EXPECT_EQ(p.ClientPort, GetParam().port);
}

// 70000 is kept in full, not cut to 16 bits, and -1 becomes 4294967295, which is 2^32 - 1. A
// number written as text is not converted and gives 0.
INSTANTIATE_TEST_SUITE_P(Table, PortReading,
                         testing::Values(PortCase{"AboveRange", L"{\"ClientPort\":70000}", 70000},
                                         PortCase{"MinusOne", L"{\"ClientPort\":-1}", 4294967295u},
                                         PortCase{"Text", L"{\"ClientPort\":\"6799\"}", 0},
                                         PortCase{"Missing", L"{}", 0}),
                         [](const auto& info) { return info.param.name; });

// One client address of the two is enough, and here the second is used to show that the first
// isn't required. A server port of 0 counts as not set. The client's record also needs a server
// address, and again either one will do.
TEST(RtpParams, Completeness) {
    ServerRtpParams s;
    s.ClientIpAddress2 = L"10.0.2.5";
    s.ClientPort = 6799;
    s.ServerPort = 6800;
    EXPECT_FALSE(s.IsIncomplete());
    s.ServerPort = 0;
    EXPECT_TRUE(s.IsIncomplete());

    ClientRtpParams c;
    c.ClientIpAddress1 = L"10.0.1.5";
    c.ClientPort = 6799;
    c.ServerPort = 6800;
    EXPECT_TRUE(c.IsIncomplete());
    c.ServerIpAddress2 = L"10.0.2.1";
    EXPECT_FALSE(c.IsIncomplete());
}

TEST(RtpQueueParams, Equality) {
    EXPECT_EQ((RtpQueueParams{30, 15}), (RtpQueueParams{30, 15}));
    EXPECT_NE((RtpQueueParams{30, 15}), (RtpQueueParams{30, 16}));
}

// Addresses that were never set are written as empty strings, and the delays and rate with their
// defaults, so a reader finds each member in the text.
TEST(ClientRtpParams, JsonForm) {
    ClientRtpParams c;
    c.ClientIpAddress1 = L"10.0.1.5";
    c.ServerIpAddress1 = L"10.0.1.1";
    c.ClientPort = 6799;
    c.ServerPort = 6800;
    JSON::Value v;
    c.ToJson(v);
    std::wstring text;
    EXPECT_EQ(v.ToText(text),
              L"{\"ClientIpAddress1\":\"10.0.1.5\",\"ClientIpAddress2\":\"\",\"ClientPort\":6799,"
              L"\"RtpQueueParams\":{\"RecvDelay\":15,\"RecvDelayMax\":30},\"SamplingRate\":16000,"
              L"\"ServerIpAddress1\":\"10.0.1.1\",\"ServerIpAddress2\":\"\",\"ServerPort\":6800}");
}

// Creation by id works only for types that were registered, and an unregistered one shows up here
// as null. The id is compared as well, to catch a type registered under another's name.
TEST(StoredTypes, RegisteredWithDefaults) {
    for (const wchar_t* id : {Media::AudioDeviceTypeId, BrevantCommon::ClientRtpParamsTypeId,
                              BrevantCommon::DeviceVersionTypeId}) {
        auto value = Storage::ValueBase::CreateByType(id);
        ASSERT_NE(value, nullptr) << cmn::ToUtf8(id);
        EXPECT_EQ(value->GetTypeId(), id);
    }
    auto rtp = Storage::ValueBase::CreateByType(BrevantCommon::ClientRtpParamsTypeId);
    // The cast proves that the id leads to the concrete class, not merely to some stored value.
    auto* params = dynamic_cast<BrevantCommon::ClientRtpParamsValue*>(rtp.get());
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->SamplingRate, 16000u);
    EXPECT_EQ(params->RtpQueueParams, (RtpQueueParams{30, 15}));
}

TEST(StoredTypes, EnvelopeRoundTrip) {
    BrevantCommon::DeviceVersionValue value;
    value.BuildVersion = L"v1";
    const std::wstring key = L"Version0";
    const std::string text = value.ToString(&key);
    EXPECT_EQ(
        text,
        "{\"key\":\"Version0\",\"type\":\"DeviceVersion\",\"value\":{\"BuildDate\":\"\",\"BuildVersion\":"
        "\"v1\",\"FpFirmware\":\"\",\"HwFirmware\":\"\"}}");
    std::wstring readKey;
    // The envelope's type member is what picks the class to create; the key comes back through the
    // second argument.
    auto back = Storage::ValueBase::CreateFromText(text, &readKey);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(readKey, key);
    // Cast by reference, so a wrong class throws std::bad_cast and fails the test instead of
    // giving a null pointer.
    EXPECT_EQ(dynamic_cast<BrevantCommon::DeviceVersionValue&>(*back).BuildVersion, L"v1");
}

TEST(GenerateUniq, HashSignAndEightHexDigitsEachTimeNew) {
    std::set<std::wstring> seen;
    // The pattern must match the whole string, so lower-case digits, a ninth digit or a missing
    // sign fail.
    const std::wregex form(L"#[0-9A-F]{8}");
    for (int i = 0; i < 100; ++i) {
        const std::wstring u = BrevantCommon::GenerateUniq();
        EXPECT_TRUE(std::regex_match(u, form)) << cmn::ToUtf8(u);
        seen.insert(u);
    }
    // The set drops repeats, so a size of 100 means that no id came twice.
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
