#pragma once

#include <mutex>

// A lock with Enter and Leave, as the registry uses it.
class ecw_CriticalSection {
public:
    void Enter() { _mutex.lock(); }
    void Leave() { _mutex.unlock(); }

private:
    std::mutex _mutex;
};

// Holds a critical section for one scope.
class ecw_Lock {
public:
    explicit ecw_Lock(ecw_CriticalSection& section) : _section(section) { _section.Enter(); }
    ~ecw_Lock() { _section.Leave(); }
    ecw_Lock(const ecw_Lock&) = delete;
    ecw_Lock& operator=(const ecw_Lock&) = delete;

private:
    ecw_CriticalSection& _section;
};
