#pragma once

#include "intercom/intercom_records.h"

#include <cstdint>
#include <vector>

namespace brvdemo {

// A few dozen conversation cells for a newcomer to look at: abonents, groups and gateway channels,
// PreAssigned and Enforced cells among Regular ones, partners connected and not, and every voice state
// (talking, listening, in dialog, off, and partners calling the operator).
std::vector<BrevantCommon::ConversationInfo> DemoConversations();

// The partner's state once the operator asks for wanted: a connected partner listens while the operator
// speaks and keeps talking if it was; a disconnected one stays silent.
int32_t PartnerAnswer(const BrevantCommon::ConversationInfo& cell, int32_t wanted);

} // namespace brvdemo
