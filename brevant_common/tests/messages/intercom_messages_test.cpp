/*
 * Checks how the intercom's JSON messages are written, read and refused. Receive builds the text
 * of a message, has the factory create the object by name and lets it deserialize the parsed
 * value; Written goes the other way, from an object to a JSON value. Together they cover defaults,
 * keys left out, limits on received numbers and the error texts. The last test sends whole
 * messages out and back through the factory.
 */
#include "json/json_exception.h"
#include "json/parsing_builder.h"
#include "json/value.h"
#include "messages/json_msg_factory.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace Network::Brevant;

JSON::Value Parse(const std::wstring& text) {
    JSON::Value v;
    // A parse failure is recorded but does not end the test, so the caller still gets a value.
    EXPECT_TRUE(JSON::ParseText(text, &v)) << cmn::ToUtf8(text);
    return v;
}

JSON::Value Written(const Network::JsonMsg& m) {
    JSON::Value v;
    EXPECT_TRUE(m.Serialize(v).IsOk());
    return v;
}

bool Has(const JSON::Value& v, const std::wstring& key) {
    return v.FindItem(key) != nullptr;
}

// A received message: the common keys plus the members given; null when its reading fails.
std::unique_ptr<Network::JsonMsg> Receive(const std::wstring& name, const std::wstring& members,
                                          ErrInfo* error = nullptr) {
    auto m = JsonMsgFactory::Instance().Create(name);
    EXPECT_NE(m, nullptr);
    // With name "login" and no members the text is {"msg":"login","msg_id":7}; the comma is added
    // only when members follow.
    const std::wstring text =
        L"{\"msg\":\"" + name + L"\",\"msg_id\":7" + (members.empty() ? L"" : L"," + members) + L"}";
    ErrInfo r = m->Deserialize(Parse(text));
    r.SetChecked();
    if (error)
        *error = r;
    return r.IsOk() ? std::move(m) : nullptr;
}

// Members that make a login valid. The table below leaves out or spoils one at a time, and other
// cases append further keys to it.
const std::wstring kLogin = L"\"peer-id\":\"#1\",\"rtp-addr\":\"10.0.1.5\",\"rtp-port\":6799,\"num-chans\":1";

// A channel value that equals its "not set" mark gets no key, while max-chans still counts that
// channel, so the reader can restore the positions.
TEST(JsonMsgSetup, WritesOnlySetChannelsAndMaxChans) {
    JsonMsgSetup s;
    s.GainIn = {-10000.0f, 3.0f};
    JSON::Value v = Written(s);
    EXPECT_FALSE(Has(v, L"gain-in-0"));
    EXPECT_DOUBLE_EQ(v.GetDouble(L"gain-in-1", 0), 3.0);
    EXPECT_EQ(v.GetInt(L"max-chans", 0), 2);

    JsonMsgSetup t;
    // 255 marks a test mode as not set, while 0 is a real value and is written. Reading it back
    // with -1 as the fallback tells a written 0 from a missing key.
    t.TestMode = {255, 255, 255, 255, 0};
    v = Written(t);
    EXPECT_EQ(v.GetInt(L"test-mode-4", -1), 0);
    EXPECT_EQ(v.GetInt(L"max-chans", 0), 5);

    JsonMsgSetup g;
    // The mark for gains is a range and not one number: -9999 still counts as not set, -9998.5 is
    // written.
    g.GainOut = {-9999.0f, -9998.5f};
    v = Written(g);
    EXPECT_FALSE(Has(v, L"gain-out-0"));
    EXPECT_TRUE(Has(v, L"gain-out-1"));
}

// Keys outside the channel lists are written even at their defaults, so nominal-level appears as
// -10000 although a channel gain of that value would be left out.
TEST(JsonMsgSetup, DefaultWritesTheAlwaysKeysOnly) {
    JSON::Value v = Written(JsonMsgSetup());
    for (const wchar_t* key : {L"nominal-level", L"level-overflow", L"silence-audio-thr",
                               L"silence-count-thr", L"rtp-delay-max", L"rtp-delay", L"errors", L"enabled"})
        EXPECT_TRUE(Has(v, key)) << cmn::ToUtf8(key);
    EXPECT_FALSE(Has(v, L"max-chans"));
    EXPECT_FALSE(Has(v, L"device-name"));
    EXPECT_DOUBLE_EQ(v.GetDouble(L"nominal-level", 0), -10000.0);
    // The largest unsigned 32-bit number, read as 64 bits because it does not fit a signed 32-bit
    // integer.
    EXPECT_EQ(v.GetInt64(L"rtp-delay", 0), 4294967295);
    // The fallback is true, so the check passes only if false was really written.
    EXPECT_FALSE(v.GetBool(L"enabled", true));
}

// The max-chans value alone sets the length of the channel lists. Entries without a key get the
// "not set" values, and without max-chans a chan-name-0 is ignored.
TEST(JsonMsgSetup, ReadsChannelsUpToMaxChans) {
    auto m = Receive(L"setup", L"\"max-chans\":3,\"chan-name-1\":\"Ch1\"");
    ASSERT_NE(m, nullptr);
    auto& s = dynamic_cast<JsonMsgSetup&>(*m);
    EXPECT_EQ(s.ChanName, (std::vector<std::wstring>{L"", L"Ch1", L""}));
    EXPECT_EQ(s.GainIn, (std::vector<float>{-10000.0f, -10000.0f, -10000.0f}));
    EXPECT_EQ(s.TestMode, (std::vector<int32_t>{255, 255, 255}));

    auto none = Receive(L"setup", L"\"chan-name-0\":\"ignored\"");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(dynamic_cast<JsonMsgSetup&>(*none).ChanName.empty());
}

// The received count sizes the channel lists, so it is bounded before use: 64 is still accepted,
// while 65 and negative numbers are refused.
TEST(JsonMsgSetup, MaxChansOutsideBoundIsRefused) {
    for (const wchar_t* members : {L"\"max-chans\":-1", L"\"max-chans\":65", L"\"max-chans\":2000000000"}) {
        ErrInfo error = ERR_INFO("Test");
        EXPECT_EQ(Receive(L"setup", members, &error), nullptr) << cmn::ToUtf8(members);
        EXPECT_EQ(error.GetErrStr(), L"wrong 'max-chans' value in 'setup' message!");
    }
    EXPECT_NE(Receive(L"setup", L"\"max-chans\":64"), nullptr);
}

struct ValidityCase {
    // Becomes part of the test's name in GoogleTest, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::wstring message;
    std::wstring members;
    bool valid;
};

// GoogleTest finds this function by argument type and uses it to show a case by name instead of as
// raw bytes.
void PrintTo(const ValidityCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(MessageValidity, RefusesByTheValidityRules) {
    ErrInfo error = ERR_INFO("Test");
    const bool ok = Receive(GetParam().message, GetParam().members, &error) != nullptr;
    EXPECT_EQ(ok, GetParam().valid) << cmn::ToUtf8(error.ToString(true));
    if (!GetParam().valid) {
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // if the text begins with "wrong '" and npos otherwise.
        EXPECT_EQ(error.GetErrStr().rfind(L"wrong '", 0), 0u);
    }
}

// A port must be a number from 1 to 65535: text, 0, -5 and 65536 are all refused. A conversation
// list may be missing or empty, but if the key is there it must hold an array.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageValidity,
    testing::Values(
        ValidityCase{"LoginComplete", L"login", kLogin, true},
        ValidityCase{"LoginSecondAddressOnly", L"login",
                     L"\"peer-id\":\"#1\",\"rtp-addr2\":\"10.0.2.5\",\"rtp-port\":6799,\"num-chans\":1",
                     true},
        ValidityCase{"LoginNoChannels", L"login", L"\"peer-id\":\"#1\",\"rtp-addr\":\"a\",\"rtp-port\":6799",
                     false},
        ValidityCase{"LoginNoPeer", L"login", L"\"rtp-addr\":\"a\",\"rtp-port\":6799,\"num-chans\":1", false},
        ValidityCase{"LoginPortTooHigh", L"login",
                     L"\"peer-id\":\"#1\",\"rtp-addr\":\"a\",\"rtp-port\":65536,\"num-chans\":1", false},
        ValidityCase{"LoginPortText", L"login",
                     L"\"peer-id\":\"#1\",\"rtp-addr\":\"a\",\"rtp-port\":\"6799\",\"num-chans\":1", false},
        ValidityCase{"LoginChanMaskHuge", L"login", kLogin + L",\"chan-mask\":4294967295", true},
        ValidityCase{"ConnectComplete", L"connect", L"\"rtp-port\":7000,\"sampling-rate\":16000", true},
        ValidityCase{"ConnectNoRate", L"connect", L"\"rtp-port\":7000", false},
        ValidityCase{"ConnectPortZero", L"connect", L"\"rtp-port\":0,\"sampling-rate\":16000", false},
        ValidityCase{"ConnectPortNegative", L"connect", L"\"rtp-port\":-5,\"sampling-rate\":16000", false},
        ValidityCase{"ListWithout", L"conversations-list", L"", true},
        ValidityCase{"ListObject", L"conversations-list", L"\"Conversations\":{}", false},
        ValidityCase{"ListEmpty", L"conversations-list", L"\"Conversations\":[]", true},
        ValidityCase{"UpdateBadDeleted", L"conversations-list-update", L"\"DeletedConversations\":5", false},
        ValidityCase{"UpdateBadList", L"conversations-list-update",
                     L"\"Conversations\":3,\"DeletedConversations\":[]", false}),
    [](const auto& info) { return info.param.name; });

// 4294967295 is above the signed 32-bit maximum of 2147483647. The login is still accepted, but
// the mask becomes 0, so a mask with all bits set reads as one with none.
TEST(JsonMsgLogin, ChanMaskAboveSignedRangeReadsZero) {
    auto m = Receive(L"login", kLogin + L",\"chan-mask\":4294967295");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dynamic_cast<JsonMsgLogin&>(*m).ChanMask, 0u);
}

// A plain conversion of -1 to unsigned would give 4294967295; the reading yields 0 and keeps the
// message valid.
TEST(JsonMsgConnect, NegativeRoleReadsZero) {
    auto m = Receive(L"connect", L"\"rtp-port\":7000,\"sampling-rate\":16000,\"redund-role\":-1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dynamic_cast<JsonMsgConnect&>(*m).RedundRole, 0u);
}

// The error names conversations-list although an update was received, so code that looks at the
// text cannot tell the two messages apart by it.
TEST(JsonMsgConversationsListUpdate, BadListFailsWithListText) {
    ErrInfo error = ERR_INFO("Test");
    Receive(L"conversations-list-update", L"\"Conversations\":3,\"DeletedConversations\":[]", &error);
    EXPECT_EQ(error.GetErrStr(), L"wrong 'conversations-list' message!");
}

// A wrong cell inside the array throws, whereas a list that is no array comes back as an ErrInfo.
// A caller of Deserialize has to be ready for both.
TEST(JsonMsgConversationsList, CellNotObjectThrows) {
    auto m = JsonMsgFactory::Instance().Create(L"conversations-list");
    EXPECT_THROW(
        m->Deserialize(Parse(L"{\"msg\":\"conversations-list\",\"msg_id\":1,\"Conversations\":[5]}")),
        JSON::Exception);
}

// The defaults differ by direction: a newly made object holds 2, but reading a message without the
// keys overwrites that with 0.
TEST(JsonMsgConnectState, NewWritesTwoReceivedWithoutKeysHoldsZero) {
    JSON::Value v = Written(JsonMsgConnectState());
    EXPECT_EQ(v.GetInt(L"ConnectionStateB2", 0), 2);
    auto m = Receive(L"connections_state", L"");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dynamic_cast<JsonMsgConnectState&>(*m).ConnectionStateA1, 0u);
}

// Names are compared with case, and an unknown one gives a null pointer rather than an exception.
TEST(JsonMsgFactory, CreatesByExactName) {
    for (const wchar_t* name : {L"login", L"connect", L"setup", L"call", L"hang_up", L"server_mode",
                                L"connections_state", L"req-conversations-list", L"conversations-list",
                                L"conversations-list-update", L"intercom-gui-action"}) {
        auto m = JsonMsgFactory::Instance().Create(name);
        ASSERT_NE(m, nullptr) << cmn::ToUtf8(name);
        EXPECT_EQ(m->_name, name);
    }
    EXPECT_EQ(JsonMsgFactory::Instance().Create(L"Login"), nullptr);
    EXPECT_EQ(JsonMsgFactory::Instance().Create(L"idle"), nullptr);
}

// Each message is written, rebuilt by FromValue through the factory and written again. Equal texts
// show that the reading lost or changed nothing that the writing puts out.
TEST(IntercomMessages, MessagesRoundTripThroughTheFactory) {
    JsonMsgIntercomGuiAction action;
    action.Abonent = {BrevantCommon::Abonent, L"#1.00"};
    action.Partner = {BrevantCommon::Group, L"g7"};
    action.SelfState = 3;
    JsonMsgConversationsListUpdate update;
    // Only the second of the two conversations is changed, so cells that swapped places would show
    // up in the text.
    update.Conversations = std::make_shared<ConversationList>(2);
    (*update.Conversations)[1].SelfState = 1;
    update.DeletedConversations =
        std::make_shared<AbonentRefList>(1, BrevantCommon::IntercomAbonentRef{1, L"x"});
    // Needs a peer, an address, a port and a channel count, or the validity rules would refuse it
    // on the way back.
    JsonMsgLogin login;
    login.PeerType = 2;
    login.PeerId = L"#1";
    login.RtpAddr = L"10.0.1.5";
    login.RtpPort = 6799;
    login.NumChans = 1;
    login.ChanName = {L"op"};
    const Network::JsonMsg* messages[] = {&action, &update, &login};
    for (const Network::JsonMsg* m : messages) {
        JSON::Value v;
        ASSERT_TRUE(m->Serialize(v).IsOk());
        auto back = Network::JsonMsg::FromValue(v, &JsonMsgFactory::Instance(), nullptr);
        ASSERT_NE(back, nullptr) << cmn::ToUtf8(m->_name);
        JSON::Value again;
        ASSERT_TRUE(back->Serialize(again).IsOk());
        std::wstring a, b;
        EXPECT_EQ(v.ToText(a), again.ToText(b));
    }
}

} // namespace
