#pragma once

// A base that forbids copying and assignment of the derived class.
class NoCopyable {
public:
    NoCopyable(const NoCopyable&) = delete;
    NoCopyable& operator=(const NoCopyable&) = delete;

protected:
    NoCopyable() = default;
    ~NoCopyable() = default;
};
