#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>

namespace Network {

class JsonMsg;

// A Send waiting for its answer; guarded by its connection's requests lock.
struct JsonTcpRequest {
    explicit JsonTcpRequest(uint32_t id) : msgId(id) {}

    uint32_t msgId;
    std::condition_variable_any answered;
    std::shared_ptr<JsonMsg> reply; // empty until the answer arrives
};

} // namespace Network
