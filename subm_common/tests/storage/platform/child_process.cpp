/*
 * Spawns a program, ends it with SIGKILL and reaps it with waitpid. _pid is positive only while a
 * child remains to be reaped, and Wait resets it so that a later Kill cannot hit a process that
 * was given the same id.
 */
#include "storage/platform/child_process.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into texts, which must not grow from here on.
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
        _pid = pid;
}

ChildProcess::~ChildProcess() {
    if (_pid > 0) {
        Kill();
        Wait();
    }
}

void ChildProcess::Kill() {
    if (_pid > 0)
        kill(_pid, SIGKILL);
}

int ChildProcess::Wait() {
    if (_pid <= 0)
        return -1;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    _pid = -1;
    if (done < 0)
        return -1;
    // A child ended by Kill gives -9 here.
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace test
