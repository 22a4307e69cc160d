#pragma once

#include "net/json/json_msg.h"

namespace Network::Brevant {

// Makes the intercom messages by their wire names; stateless, one process-wide instance.
class JsonMsgFactory final : public IJsonMsgFactory {
public:
    static JsonMsgFactory& Instance();
    std::unique_ptr<JsonMsg> Create(const std::wstring& name) override;
};

} // namespace Network::Brevant
