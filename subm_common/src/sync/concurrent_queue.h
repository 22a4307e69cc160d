#pragma once

#include <deque>
#include <mutex>
#include <utility>

// A double-ended queue under its own mutex. While closed, pushes drop (and release) their element.
// Elements are released outside the mutex, so an element's destructor may use the queue's owner.
// Any thread may call any operation.
template <typename T> class ConcurrentQueue {
public:
    virtual ~ConcurrentQueue() = default;

    // Both pushes return whether the queue was empty before; a dropped element gives false.
    bool PushFront(T item) {
        std::lock_guard lock(_mutex);
        if (_closed)
            return false;
        const bool wasEmpty = _items.empty();
        _items.push_front(std::move(item));
        return wasEmpty;
    }
    bool PushBack(T item) {
        std::lock_guard lock(_mutex);
        if (_closed)
            return false;
        const bool wasEmpty = _items.empty();
        _items.push_back(std::move(item));
        return wasEmpty;
    }
    // The removed element, or an empty T when the queue is empty.
    T PopBack() {
        std::lock_guard lock(_mutex);
        if (_items.empty())
            return T();
        T item = std::move(_items.back());
        _items.pop_back();
        return item;
    }
    T PopFront() {
        std::lock_guard lock(_mutex);
        if (_items.empty())
            return T();
        T item = std::move(_items.front());
        _items.pop_front();
        return item;
    }
    size_t Size() {
        std::lock_guard lock(_mutex);
        return _items.size();
    }
    void Clear() {
        std::deque<T> released;
        {
            std::lock_guard lock(_mutex);
            released.swap(_items);
        }
    }
    void SetClosed(bool closed) {
        std::lock_guard lock(_mutex);
        _closed = closed;
    }
    bool IsClosed() {
        std::lock_guard lock(_mutex);
        return _closed;
    }

private:
    std::mutex _mutex;
    std::deque<T> _items;
    bool _closed = false;
};
