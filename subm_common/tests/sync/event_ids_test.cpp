#include "sync/event_ids.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>

namespace {

struct IdCase {
    const char* name;
    int32_t id;
    int32_t value;
};

// The numbers are kept stable on purpose: logs name events by number.
const IdCase kIds[] = {
    {"ServerTcpMessage", Sync::kServerTcpMessageEventId, 2},
    {"ServerTcpConnect", Sync::kServerTcpConnectEventId, 3},
    {"ServerTcpDisconnect", Sync::kServerTcpDisconnectEventId, 4},
    {"SelfIntercomStateChangeRequested", Sync::kSelfIntercomStateChangeRequestedEventId, 6},
    {"AbonentListReset", Sync::kAbonentListResetEventId, 7},
    {"AbonentListUpdated", Sync::kAbonentListUpdatedEventId, 8},
    {"RtpInput", Sync::kRtpInputEventId, 9},
    {"InputDeviceState", Sync::kInputDeviceStateEventId, 10},
    {"OutputDeviceState", Sync::kOutputDeviceStateEventId, 11},
    {"DoVoidFunc", Sync::kDoVoidFuncEventId, 110001},
    {"BrainStarted", Sync::kBrainStartedEventId, 110002},
    {"BrainStopping", Sync::kBrainStoppingEventId, 110003},
};

TEST(EventIds, EveryNameKeepsItsNumber) {
    for (const IdCase& c : kIds)
        EXPECT_EQ(c.id, c.value) << c.name;
}

TEST(EventIds, NoTwoNamesShareANumber) {
    std::set<int32_t> seen;
    for (const IdCase& c : kIds)
        EXPECT_TRUE(seen.insert(c.id).second) << c.name;
}

} // namespace
