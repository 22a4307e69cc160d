#include "env/environment.h"

#include "cmn/lazy_global_mutex.h"
#include "log/c_debug_log.h"

#include <cstdlib>
#include <mutex>

namespace {

// Zero-initialised: usable before any constructor runs.
constinit LazyGlobalMutex g_environmentLock;

class EnvironmentCommon final : public IEnvironment {
public:
    EnvironmentCommon() : _log(CDebugLog::CreateDefault()) {}
    std::shared_ptr<IDebugLog> GetLog() override { return _log; }
    CDebugLog& Log() { return *_log; }

private:
    const std::shared_ptr<CDebugLog> _log;
};

EnvironmentCommon* g_environment = nullptr;

// The default log is never destroyed; at exit it still writes what was queued, without an end line.
void FlushDefaultLogAtExit() {
    g_environment->Log().Flush();
}

} // namespace

IEnvironment* GetEnvironment() {
    g_environmentLock.AddRef();
    EnvironmentCommon* environment;
    {
        std::lock_guard lock(g_environmentLock.Mutex());
        if (!g_environment) {
            g_environment = new EnvironmentCommon();
            std::atexit(FlushDefaultLogAtExit);
        }
        environment = g_environment;
    }
    g_environmentLock.Release();
    return environment;
}

EnvironmentHolder::EnvironmentHolder() {
    g_environmentLock.AddRef();
}

EnvironmentHolder::~EnvironmentHolder() {
    if (g_environmentLock.Release()) {
        delete g_environment;
        g_environment = nullptr;
    }
}
