#pragma once

#include <string>
#include <vector>

namespace test {

// A program started as a process of its own, killed and reaped by the test.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Kills and reaps a child that still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return _pid > 0; }
    // Ends the child at once, as a crash or a power cut would (SIGKILL).
    void Kill();
    // Waits for the end: the exit code, or minus the signal that ended it.
    int Wait();

private:
    int _pid = -1;
};

} // namespace test
