/*
 * Times an error message in both directions, from object to packet and from parsed JSON value to
 * object.
 */
#include "json/parsing_builder.h"
#include "net/json/json_msg.h"
#include "net/json/json_msg_common.h"

#include <benchmark/benchmark.h>

namespace {

// One "error" reply written as a frame.
void BM_ErrorToPacket(benchmark::State& state) {
    Network::JsonMsgError error;
    error._ackMsgId = 12345;
    error._txt = L"The abonent is busy with another conversation";
    // Built once and written again by each iteration, so its construction is not timed.
    Network::Packet packet(256);
    for (auto _ : state) {
        ErrInfo err = error.ToPacket(packet, false);
        benchmark::DoNotOptimize(packet.Data());
        err.SetChecked();
    }
}
BENCHMARK(BM_ErrorToPacket);

// A received value turned into its message object.
void BM_ErrorFromValue(benchmark::State& state) {
    JSON::Value value;
    // Parsed before the loop, so the time covers only the step from value to message.
    JSON::ParseUtf8Text(R"({"ack_msg_id":12345,"code":0,"msg":"error","msg_id":9,"txt":"busy"})", &value);
    for (auto _ : state) {
        auto msg = Network::JsonMsg::FromValue(value, nullptr, nullptr);
        benchmark::DoNotOptimize(msg.get());
    }
}
BENCHMARK(BM_ErrorFromValue);

} // namespace
