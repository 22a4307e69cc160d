/*
 * Checks how JsonMsg objects take their IDs, turn into packets and text, and are built back from
 * parsed JSON. A frame is the JSON text, a zero byte and then the attachment, and the expected
 * strings list members in alphabetical order. Message IDs come from one counter shared by the
 * whole process, so tests that compare exact bytes set it first. ProductMsg and ProductFactory
 * stand for a program's own message type and show when the factory is asked. The table at the end
 * lists input for which FromValue gives a null pointer instead of a message.
 */
#include "net/json/json_msg.h"

#include "json/parsing_builder.h"
#include "net/json/json_msg_common.h"
#include "text/utf8.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using Network::JsonMsg;

// Built with an explicit size, so the zero byte and the attachment bytes behind it are kept.
std::string PacketText(const Network::Packet& packet) {
    return std::string(reinterpret_cast<const char*>(packet.Data()), packet.Size());
}

JSON::Value Parse(const char* text) {
    JSON::Value value;
    EXPECT_TRUE(JSON::ParseUtf8Text(text, &value)) << text;
    return value;
}

// Passes no peer address, so messages made here have _peer unset. The result is null when the
// message is refused.
std::unique_ptr<JsonMsg> FromText(const char* text, Network::IJsonMsgFactory* factory = nullptr) {
    return JsonMsg::FromValue(Parse(text), factory, nullptr);
}

// Made by the tests' own factory.
class ProductMsg final : public JsonMsg {
public:
    ProductMsg() : JsonMsg(L"product") {}
    // The base writes the common members first, and its failure is passed on before anything is
    // added.
    ErrInfo Serialize(JSON::Value& value) const override {
        if (ErrInfo base = JsonMsg::Serialize(value); !base.IsOk())
            return base;
        if (undefinedMember)
            value.Item(L"hole"); // left Undefined: the writer throws
        else
            value.Item(L"size").SetInt(size);
        return ERR_INFO("ProductMsg::Serialize");
    }
    ErrInfo Deserialize(const JSON::Value& value) override {
        if (ErrInfo base = JsonMsg::Deserialize(value); !base.IsOk())
            return base;
        size = value.ConstItem(L"size").AsInt(); // throws when missing
        return ERR_INFO("ProductMsg::Deserialize");
    }
    int32_t size = 0;
    bool undefinedMember = false;
};

class ProductFactory final : public Network::IJsonMsgFactory {
public:
    std::unique_ptr<JsonMsg> Create(const std::wstring& name) override {
        // Counted before the name is looked at, so calls also shows requests for names that get no
        // message.
        ++calls;
        if (name == L"product")
            return std::make_unique<ProductMsg>();
        return nullptr;
    }
    int calls = 0;
};

TEST(JsonMsgIds, FirstMessageOfTheProcessHasIdOne) {
    // In this style the child process starts the test program anew instead of continuing a copy of
    // this one, whose counter other tests may already have moved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: nothing there has made a message yet.
    EXPECT_EXIT(
        {
            const Network::JsonMsgIdle first;
            const Network::JsonMsgIdle second;
            std::exit(first._msgId == 1 && second._msgId == 2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(JsonMsgIds, FollowTheCounterAndSkipZeroAfterTheWrap) {
    // 4294967294 is two below 2^32, so a and b take the last two values. The counter then wraps,
    // and c gets 1 because 0 is skipped. Four different classes show that they draw from the same
    // counter.
    JsonMsg::SetNextMsgIdForTest(4294967294u);
    const Network::JsonMsgIdle a;
    const Network::JsonMsgOk b(3);
    const Network::JsonMsgError c;
    const Network::JsonMsgPing d;
    EXPECT_EQ(a._msgId, 4294967294u);
    EXPECT_EQ(b._msgId, 4294967295u);
    EXPECT_EQ(c._msgId, 1u);
    EXPECT_EQ(d._msgId, 2u);
}

TEST(JsonMsgIds, ReceivedMessageTakesItsOwnId) {
    JsonMsg::SetNextMsgIdForTest(100);
    auto msg = FromText(R"({"msg":"ping","msg_id":7})");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->_msgId, 7u);
    // The object drew an id from the counter before reading its own.
    EXPECT_EQ(Network::JsonMsgIdle()._msgId, 101u);
}

TEST(JsonMsgPacket, OkAnsweringSevenHasExactFrameBytes) {
    JsonMsg::SetNextMsgIdForTest(12);
    const Network::JsonMsgOk ok(7);
    Network::Packet packet(0);
    ASSERT_TRUE(ok.ToPacket(packet, false).IsOk());
    // The zero byte is added as a separate character, because a string built from a literal stops
    // at the first one.
    EXPECT_EQ(PacketText(packet), std::string(R"({"ack_msg_id":7,"msg":"ok","msg_id":12})") + '\0');
}

TEST(JsonMsgPacket, RequestFlagGoesIntoThatFrameOnly) {
    JsonMsg::SetNextMsgIdForTest(5);
    // The message is const and is written twice: the request flag belongs to the call, so the
    // second frame has no "req" member.
    const Network::JsonMsgIdle idle;
    Network::Packet request(0);
    ASSERT_TRUE(idle.ToPacket(request, true).IsOk());
    EXPECT_EQ(PacketText(request), std::string(R"({"msg":"idle","msg_id":5,"req":1})") + '\0');
    Network::Packet plain(0);
    ASSERT_TRUE(idle.ToPacket(plain, false).IsOk());
    EXPECT_EQ(PacketText(plain), std::string(R"({"msg":"idle","msg_id":5})") + '\0');
}

TEST(JsonMsgPacket, AttachmentFollowsTheZeroByte) {
    JsonMsg::SetNextMsgIdForTest(9);
    Network::JsonMsgAck ack;
    ack._attachment = {0x41, 0x00, 0xFF};
    // 2^40 = 1099511627776 is written in full, although a received value above 32 bits is read as
    // 0.
    ack._att = 1ull << 40;
    Network::Packet packet(0);
    ASSERT_TRUE(ack.ToPacket(packet, false).IsOk());
    const std::string expected = std::string(R"({"att":1099511627776,"msg":"ack","msg_id":9})") + '\0' +
                                 std::string("\x41\x00\xFF", 3);
    EXPECT_EQ(PacketText(packet), expected);
}

TEST(JsonMsgPacket, MaximumBoundsOnlyAPacketThatMustGrow) {
    JsonMsg::SetNextMsgIdForTest(1);
    const Network::JsonMsgIdle idle; // {"msg":"idle","msg_id":1} + NUL = 26 bytes
    Network::Packet small(4);
    small.Resize(2);
    // A maximum of 25 is one byte short of the 26 needed, and the capacity of 4 forces the packet
    // to grow. The refusal must leave the old size of 2 as it was.
    ErrInfo refused = idle.ToPacket(small, false, 25);
    EXPECT_EQ(refused.GetErrStr(), L"Can not deserialize msg. Packet too small");
    EXPECT_STREQ(refused.GetMethod(), "Network::JsonMsg::ToPacket");
    refused.SetChecked();
    EXPECT_EQ(small.Size(), 2u);
    EXPECT_TRUE(idle.ToPacket(small, false, 26).IsOk());
    EXPECT_EQ(small.Size(), 26u);
    Network::Packet roomy(64);
    EXPECT_TRUE(idle.ToPacket(roomy, false, 10).IsOk()); // enough capacity: the maximum is not asked
    EXPECT_EQ(roomy.Size(), 26u);
    EXPECT_EQ(roomy.Capacity(), 64u);
}

TEST(JsonMsgPacket, UnwritableValueFailsWithTheWritersText) {
    ProductMsg msg;
    msg.undefinedMember = true;
    Network::Packet packet(0);
    // The writer's exception must not leave ToPacket(); it comes back as an error result, and the
    // packet stays empty.
    ErrInfo err = msg.ToPacket(packet, false);
    ASSERT_FALSE(err.IsOk());
    EXPECT_STREQ(err.GetMethod(), "Network::JsonMsg::ToPacket");
    EXPECT_FALSE(err.GetErrStr().empty());
    err.SetChecked();
    EXPECT_EQ(packet.Size(), 0u);
    // This overload has no error result to return, so a failure becomes the text itself, marked by
    // its prefix.
    const std::wstring logText = msg.ToString();
    EXPECT_EQ(logText.rfind(L"ERROR: ", 0), 0u) << cmn::ToUtf8(logText);
    EXPECT_NE(logText.find(L"Method=Network::JsonMsg::ToString"), std::wstring::npos);
}

TEST(JsonMsgText, ErrorMessageWritesCodeAndText) {
    JsonMsg::SetNextMsgIdForTest(3);
    Network::JsonMsgError error;
    error._ackMsgId = 2;
    error._txt = L"No such abonent";
    std::wstring text;
    ASSERT_TRUE(error.ToString(text).IsOk());
    // The code is written even when it is 0, since a received error without "code" is refused.
    EXPECT_EQ(text, LR"({"ack_msg_id":2,"code":0,"msg":"error","msg_id":3,"txt":"No such abonent"})");
    EXPECT_EQ(error.ToString(), text);
}

TEST(JsonMsgFromValue, OkAnsweringThree) {
    auto msg = FromText(R"({"msg":"ok","msg_id":5,"ack_msg_id":3})");
    // The cast gives null both for a refused message and for one of another class, so a single
    // check covers the two.
    ASSERT_TRUE(dynamic_cast<Network::JsonMsgOk*>(msg.get()));
    EXPECT_EQ(msg->_msgId, 5u);
    EXPECT_EQ(msg->_ackMsgId, 3u);
    EXPECT_FALSE(msg->_peer.IsSet());
}

TEST(JsonMsgFromValue, ErrorWithCodeAndText) {
    auto msg = FromText(R"({"msg":"error","msg_id":1,"code":2,"txt":"busy"})");
    auto* error = dynamic_cast<Network::JsonMsgError*>(msg.get());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->_code, 2u);
    EXPECT_EQ(error->_txt, L"busy");
}

TEST(JsonMsgFromValue, AttachWithItsCounts) {
    auto msg = FromText(R"({"msg":"attach","msg_id":1,"leader_id":4,"seg_count":3,"seg_number":2})");
    auto* att = dynamic_cast<Network::JsonMsgAtt*>(msg.get());
    ASSERT_TRUE(att);
    EXPECT_EQ(att->_leaderId, 4u);
    EXPECT_EQ(att->_segCount, 3u);
    EXPECT_EQ(att->_segNumber, 2u);
}

TEST(JsonMsgFromValue, AttAboveThirtyTwoBitsReadsAsZero) {
    // 4294967296 is 2^32, one more than fits. The message is still accepted with _att at 0,
    // whereas a msg_id of that size gets the whole message refused.
    auto big = FromText(R"({"msg":"ack","msg_id":1,"att":4294967296})");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->_att, 0u);
    auto fits = FromText(R"({"msg":"ack","msg_id":1,"att":4294967295})");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->_att, 4294967295u);
}

TEST(JsonMsgFromValue, PeerAddressIsCopied) {
    const Network::SockAddr peer(L"127.0.0.1", 4000);
    auto msg = JsonMsg::FromValue(Parse(R"({"msg":"idle","msg_id":1})"), nullptr, &peer);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->_peer.ToString(), L"127.0.0.1:4000");
}

TEST(JsonMsgFromValue, ProductNamesGoToTheFactory) {
    ProductFactory factory;
    auto msg = FromText(R"({"msg":"product","msg_id":8,"size":3})", &factory);
    auto* product = dynamic_cast<ProductMsg*>(msg.get());
    ASSERT_TRUE(product);
    EXPECT_EQ(product->size, 3);
    EXPECT_EQ(factory.calls, 1);
    // The common names never reach the factory.
    EXPECT_TRUE(FromText(R"({"msg":"idle","msg_id":1})", &factory));
    EXPECT_EQ(factory.calls, 1);
}

struct RefusedCase {
    const char* what;
    const char* text;
    bool withFactory;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what << ": " << c.text;
}

class JsonMsgRefused : public testing::TestWithParam<RefusedCase> {};

// The factory is handed over just for the rows that ask for it, so a name can fail either because
// nobody is there to ask or because the factory does not know it.
TEST_P(JsonMsgRefused, GivesNone) {
    ProductFactory factory;
    EXPECT_EQ(FromText(GetParam().text, GetParam().withFactory ? &factory : nullptr), nullptr);
}

// Apart from the row that is no object, each row breaks one rule of otherwise usable input. "Idle"
// shows that names are case-sensitive: it is not the common name and the factory rejects it as
// well. The product without a size throws while reading, and that too has to end as a null result.
const RefusedCase kRefused[] = {
    {"no msg_id", R"({"msg":"ok"})", false},
    {"negative msg_id", R"({"msg":"ok","msg_id":-1})", false},
    {"fractional msg_id", R"({"msg":"ok","msg_id":1.5})", false},
    {"msg_id above 32 bits", R"({"msg":"ok","msg_id":4294967296})", false},
    {"text msg_id", R"({"msg":"ok","msg_id":"1"})", false},
    {"no msg", R"({"msg_id":1})", false},
    {"number msg", R"({"msg":5,"msg_id":1})", false},
    {"empty msg", R"({"msg":"","msg_id":1})", false},
    {"not an object", R"(["msg","ok"])", false},
    {"error without txt", R"({"msg":"error","msg_id":1,"code":2})", false},
    {"error without code", R"({"msg":"error","msg_id":1,"txt":"x"})", false},
    {"error with number txt", R"({"msg":"error","msg_id":1,"code":2,"txt":3})", false},
    {"attach without seg_number", R"({"msg":"attach","msg_id":1,"leader_id":1,"seg_count":1})", false},
    {"other name without factory", R"({"msg":"product","msg_id":1,"size":1})", false},
    {"name the factory does not know", R"({"msg":"login","msg_id":1})", true},
    {"idle with capital I", R"({"msg":"Idle","msg_id":1})", true},
    {"factory message that throws on read", R"({"msg":"product","msg_id":1})", true},
    {"factory message without msg_id", R"({"msg":"product","size":1})", true},
};

// No name generator is given, so the tests are numbered from 0 in table order; PrintTo() supplies
// the readable text on a failure.
INSTANTIATE_TEST_SUITE_P(Table, JsonMsgRefused, testing::ValuesIn(kRefused));

} // namespace
