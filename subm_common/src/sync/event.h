#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace Sync {

// An immutable message with an integer id. Made once with std::make_shared, handed around as EventPtr
// and never changed after it has been sent; handlers cast it to the class that its id stands for.
class Event {
public:
    explicit Event(int32_t id) : _id(id) {}
    virtual ~Event() = default;

    int32_t GetId() const { return _id; }

private:
    const int32_t _id;
};

using EventPtr = std::shared_ptr<Event>;

// An event of id N without data.
template <int32_t N> class EventBase : public Event {
public:
    static constexpr int32_t kId = N;
    EventBase() : Event(N) {}
};

// An event of id N carrying one value of type T.
template <int32_t N, typename T> class EventData : public EventBase<N> {
public:
    explicit EventData(T data) : _data(std::move(data)) {}

    const T& GetData() const { return _data; }

private:
    const T _data;
};

} // namespace Sync
