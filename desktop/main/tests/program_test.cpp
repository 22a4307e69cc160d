/*
 * Runs copies of the real program as child processes and judges them by their exit codes and by
 * the files they leave. ProgramCopy puts the executable into a directory, starts it, signals it
 * and collects its exit. The tests cannot look inside a child, so they poll for files and log text
 * to learn how far it has come. Children inherit the environment that SetUp prepares, so it must
 * be set before Start.
 */
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kExitDeadline = 30s;

// A copy of the program in its own directory, run as a child process. A child still running when the
// copy goes (a failed assertion) is killed, so that it cannot hold the test's output open.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& directory) : _dir(directory) {
        // Two copies may share a directory, the later one replacing the file. Build them all
        // before starting any, because Linux refuses to write to an executable that is running.
        stdfs::copy_file(BREVANT_DESKTOP_EXE, Exe(), stdfs::copy_options::overwrite_existing);
    }
    ~ProgramCopy() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            // Collects the killed child, which would otherwise stay as a zombie until the test
            // process ends.
            waitpid(_pid, nullptr, 0);
        }
    }
    std::string Exe() const { return _dir + "/brevant-desktop"; }
    bool Start() {
        char* argv[] = {const_cast<char*>("brevant-desktop"), nullptr};
        // The pid is not reliable after a failed spawn, so it goes back to -1, which the
        // destructor takes as "no child".
        if (posix_spawn(&_pid, Exe().c_str(), nullptr, nullptr, argv, environ) != 0)
            _pid = -1;
        return _pid > 0;
    }
    // Needs a started child that has not been waited for: given -1, kill would address every
    // process the user may signal.
    void Signal(int signal) const { kill(_pid, signal); }
    // The child's exit code (128 + signal when a signal ended it); a child still running at the deadline
    // is a failure.
    int WaitExit() {
        const auto deadline = std::chrono::steady_clock::now() + kExitDeadline;
        int status = 0;
        pid_t done;
        // WNOHANG gives 0 while the child runs, which lets the loop watch the deadline instead of
        // blocking for good.
        while ((done = waitpid(_pid, &status, WNOHANG)) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << Exe() << " did not end within " << kExitDeadline.count() << " s";
                // _pid is kept here, so the destructor still kills the hanging child.
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        // Once collected, the pid may be given to another process; clearing it stops the
        // destructor from killing that one.
        _pid = -1;
        if (done < 0)
            return -1;
        // A child killed by SIGTERM (15) gives 143, so an expected 0 proves that the program
        // handled the signal and ended by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string _dir;
    pid_t _pid = -1;
};

std::string AllLogText(const std::string& folder);

// The journal writes an operation a second or two after it; operations of the last second are not kept.
bool WaitForText(const std::string& folder, const std::string& text) {
    // A folder that does not exist yet reads as empty text, so waiting can begin before the
    // program creates it.
    return test::WaitUntil([&] { return AllLogText(folder).find(text) != std::string::npos; }, 30s, 20ms);
}

bool WaitForFile(const std::string& path) {
    return test::WaitUntil([&] { return stdfs::exists(path); }, 30s, 10ms);
}

std::string AllLogText(const std::string& folder) {
    std::string text;
    std::error_code ec;
    // With the error code, a missing folder gives an empty loop instead of an exception. Files
    // come in no fixed order, so callers may only search the text, not rely on its sequence.
    for (const auto& e : stdfs::directory_iterator(folder, ec))
        text += test::ReadFileText(e.path().string()).value_or("");
    return text;
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        // Sends the children's logs to a folder of this test, where they are read back as
        // brevant-desktop.logs.
        setenv("TMPDIR", tmp.Path().c_str(), 1);
        // The program opens its window on a platform without a screen.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_QUICK_BACKEND", "software", 1);
    }
    test::TempDir tmp;
    test::TempDir first;
    test::TempDir second;
};

TEST_F(ProgramTest, FirstStartWritesRecordsOneInstancePerDirectoryAndEndsOnTerm) {
    ProgramCopy a(first.Path()), sameDir(first.Path()), b(second.Path());
    ASSERT_TRUE(a.Start());
    const std::string storage = first.Path() + "/storage";
    // The program takes its lock before it builds the application, so a stored record proves that
    // the directory is already held when the second instance starts.
    ASSERT_TRUE(WaitForFile(storage + "/AbonentsLocalData-AbonentsLocalData0.json"));

    ASSERT_TRUE(sameDir.Start());
    EXPECT_EQ(sameDir.WaitExit(), 1);
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(WaitForFile(second.Path() + "/storage/DesktopConfig-DesktopConfig0.json"));

    // The signal must wait for this entry: the journal is written late, and ending the program
    // earlier would lose the operations checked below.
    EXPECT_TRUE(WaitForText(first.Path() + "/operation_log", "DesktopBrain::CreateNewAbonentsLocalData"));
    a.Signal(SIGTERM);
    EXPECT_EQ(a.WaitExit(), 0);
    b.Signal(SIGINT);
    EXPECT_EQ(b.WaitExit(), 0);

    for (const char* name : {"DesktopConfig-DesktopConfig0.json", "UserPreferences-UserPreferences0.json",
                             "AudioConfig-AudioConfig0.json", "AppWindowProperties-AppWindowProperties0.json",
                             "AbonentsLocalData-AbonentsLocalData0.json"})
        EXPECT_TRUE(stdfs::exists(storage + "/" + name)) << name;
    EXPECT_FALSE(stdfs::exists(storage + "/DesktopConnectionState-DesktopConnectionState.json"));
    EXPECT_TRUE(stdfs::is_directory(storage + "/backup"));

    const std::string journal = AllLogText(first.Path() + "/operation_log");
    for (const char* op : {"DesktopBrain::CreateNewConfig", "DesktopBrain::CreateNewUserPreferences",
                           "DesktopBrain::CreateNewAudioConfig", "DesktopBrain::CreateNewAppWindowProperties",
                           "DesktopBrain::CreateNewAbonentsLocalData"})
        EXPECT_NE(journal.find(op), std::string::npos) << op;

    // All three children log under the same TMPDIR, so this text holds both the refusal of the
    // second instance and the normal end of the others.
    const std::string log = AllLogText(tmp.Path() + "/brevant-desktop.logs");
    EXPECT_NE(log.find("Cannot start: another instance has already started in directory: " + first.Path()),
              std::string::npos);
    EXPECT_NE(log.find("GUI returned  OK"), std::string::npos);
}

struct TerminationCase {
    const char* name;
    int signal;
};

void PrintTo(const TerminationCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramTerminationTest : public ProgramTest, public testing::WithParamInterface<TerminationCase> {};

constexpr char kGeometryFile[] = "AppWindowProperties-AppWindowProperties0.json";
// The four numbers must match the fields checked at the end of the test.
constexpr char kStoredGeometry[] =
    R"({"key":"AppWindowProperties0","type":"AppWindowProperties","value":{"Height":650,"Width":700,"X":60,"Y":70}})";

// The window's geometry is stored only when the window closes: the key file, taken away while the
// program runs, is back with the geometry the window was opened with.
TEST_P(ProgramTerminationTest, SignalClosesTheWindowAndTheGeometryIsStored) {
    const std::string storage = first.Path() + "/storage";
    stdfs::create_directories(storage);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts.
    std::ofstream(storage + "/" + kGeometryFile) << kStoredGeometry;
    ProgramCopy program(first.Path());
    ASSERT_TRUE(program.Start());
    // Waits for a record the program writes itself, so that the geometry file is taken from a
    // running program.
    ASSERT_TRUE(WaitForFile(storage + "/DesktopConfig-DesktopConfig0.json"));
    stdfs::remove(storage + "/" + kGeometryFile);

    program.Signal(GetParam().signal);
    EXPECT_EQ(program.WaitExit(), 0);
    const std::string geometry = test::ReadFileText(storage + "/" + kGeometryFile).value_or("");
    // Fields are looked up one by one, so their order in the stored JSON does not matter.
    for (const char* field : {"\"X\":60", "\"Y\":70", "\"Width\":700", "\"Height\":650"})
        EXPECT_NE(geometry.find(field), std::string::npos) << field << " in " << geometry;
    const std::string log = AllLogText(tmp.Path() + "/brevant-desktop.logs");
    EXPECT_NE(log.find("closing the window"), std::string::npos);
    EXPECT_NE(log.find("GUI returned  OK"), std::string::npos);
}

// The last argument names the cases, as in
// Signals/ProgramTerminationTest.SignalClosesTheWindowAndTheGeometryIsStored/Interrupt.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramTerminationTest,
                         testing::Values(TerminationCase{"Interrupt", SIGINT},
                                         TerminationCase{"Terminate", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
