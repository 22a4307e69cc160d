#pragma once

#include "core/no_copyable.h"

#include <cstdint>

namespace Core {

// The base of the hub's controllers. The hub owns the controllers in its table and deletes them in
// Deinit, in ascending id order.
class BaseController : public NoCopyable {
public:
    explicit BaseController(int32_t id) : _id(id) {}
    virtual ~BaseController() = default;

    int32_t GetId() const { return _id; }

private:
    const int32_t _id;
};

} // namespace Core
