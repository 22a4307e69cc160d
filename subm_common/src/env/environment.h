#pragma once

#include <memory>

class IDebugLog;

// The process-wide environment: made on first use and never destroyed; it hands out the default log.
class IEnvironment {
public:
    virtual ~IEnvironment() = default;
    virtual std::shared_ptr<IDebugLog> GetLog() = 0;
};

// Any thread, any time, also before and after main. Never returns null.
IEnvironment* GetEnvironment();

// A scoped user of the environment's lock.
class EnvironmentHolder {
public:
    EnvironmentHolder();
    ~EnvironmentHolder();
    EnvironmentHolder(const EnvironmentHolder&) = delete;
    EnvironmentHolder& operator=(const EnvironmentHolder&) = delete;
};
