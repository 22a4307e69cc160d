#pragma once

#include "intercom/intercom_records.h"
#include "messages/json_msg_lists.h"
#include "sync/event.h"
#include "sync/event_ids.h"

#include <cstdint>
#include <memory>

namespace BrvDesktop {

// The operator wants another voice state towards a partner: bit 0 listen, bit 1 talk.
class SelfIntercomStateChangeRequestedEvent final
    : public Sync::EventBase<Sync::kSelfIntercomStateChangeRequestedEventId> {
public:
    SelfIntercomStateChangeRequestedEvent(BrevantCommon::IntercomAbonentRef partner, int32_t wantedState)
        : Partner(std::move(partner)), WantedState(wantedState) {}
    const BrevantCommon::IntercomAbonentRef Partner;
    const int32_t WantedState;
};

// The full conversation list as the server sent it.
class AbonentListResetEvent final : public Sync::EventBase<Sync::kAbonentListResetEventId> {
public:
    explicit AbonentListResetEvent(std::shared_ptr<Network::Brevant::ConversationList> list)
        : List(std::move(list)) {}
    const std::shared_ptr<Network::Brevant::ConversationList> List;
};

// Changed cells and deleted references.
class AbonentListUpdatedEvent final : public Sync::EventBase<Sync::kAbonentListUpdatedEventId> {
public:
    AbonentListUpdatedEvent(std::shared_ptr<Network::Brevant::ConversationList> changed,
                            std::shared_ptr<Network::Brevant::AbonentRefList> deleted)
        : Changed(std::move(changed)), Deleted(std::move(deleted)) {}
    const std::shared_ptr<Network::Brevant::ConversationList> Changed;
    const std::shared_ptr<Network::Brevant::AbonentRefList> Deleted;
};

} // namespace BrvDesktop
