/*
 * Checks DesktopApplication from outside, through its exit code and its log lines. RunWith builds
 * a complete application whose brain gets a ScriptedGui, runs it in a temporary directory and
 * destroys it before returning, so even the "destroyed" line is logged by the time a test looks.
 * Positions turns log texts into line indexes, which lets a test compare their order.
 */
#include "desktop_application.h"

#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using BrvDesktop::DesktopApplication;

// A window that closes at once with a chosen outcome.
class ScriptedGui final : public BrvDesktop::IGuiController {
public:
    ScriptedGui(int32_t id, int result, bool throws) : IGuiController(id), _result(result), _throws(throws) {}
    int Run(int*, char**) override {
        if (_throws)
            throw std::runtime_error("window broke");
        return _result;
    }

private:
    int _result;
    bool _throws;
};

class DesktopApplicationTest : public testing::Test {
protected:
    int RunWith(int guiResult, bool throws = false, bool noGui = false) {
        BrvDesktop::DesktopBrainParts parts;
        parts.createGuiController = [=](BrvDesktop::DesktopBrain*,
                                        int32_t id) -> BrvDesktop::IGuiController* {
            // noGui wins over the other two settings, and throws wins over guiResult.
            return noGui ? nullptr : new ScriptedGui(id, guiResult, throws);
        };
        DesktopApplication app(0, nullptr, std::move(parts), dir.WPath());
        return app.Run();
    }
    // Positions of the texts in the log, in the order asked; -1 when missing.
    std::vector<long> Positions(const std::vector<std::wstring>& texts) {
        capture.Sync();
        const auto lines = capture.Lines();
        std::vector<long> at;
        for (const auto& t : texts) {
            long found = -1;
            for (size_t i = 0; i < lines.size() && found < 0; ++i) {
                if (lines[i].find(t) != std::wstring::npos)
                    found = static_cast<long>(i);
            }
            at.push_back(found);
        }
        return at;
    }

    test::TempDir dir;
    test::LogCapture capture;
};

TEST_F(DesktopApplicationTest, NormalRunLogsEveryStepInOrder) {
    EXPECT_EQ(RunWith(0), 0);
    const auto at = Positions(
        {L"Brevant intercom desktop client created", L"Init brevant intercom desktop client",
         L"Starting brevant intercom desktop client", L"GUI returned  OK", L"Stopping brevant desktop",
         L"Deinit brevant desktop", L"Brevant intercom desktop client destroyed"});
    // Indexes must rise strictly: 0, 3, 4 passes, while 0, 4, 3 fails at i = 2. The check against
    // 0 catches a missing line, which Positions reports as -1.
    for (size_t i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i], 0) << i;
        if (i > 0) {
            EXPECT_GT(at[i], at[i - 1]) << i;
        }
    }
}

TEST_F(DesktopApplicationTest, GuiErrorGivesExitOneAndStillStops) {
    // The GUI's own -1 is not passed on; Run turns every nonzero result into 1.
    EXPECT_EQ(RunWith(-1), 1);
    EXPECT_EQ(capture.Count(L"GUI finished with error"), 1u);
    EXPECT_EQ(capture.Count(L"Stopping brevant desktop"), 1u);
    EXPECT_EQ(capture.Count(L"Deinit brevant desktop"), 1u);
}

TEST_F(DesktopApplicationTest, ExceptionFromGuiIsCaught) {
    EXPECT_EQ(RunWith(0, true), 1);
    // The part after the colon is the what() text of the exception thrown by ScriptedGui.
    EXPECT_EQ(capture.Count(L"GUI aborted with exception: window broke"), 1u);
    EXPECT_EQ(capture.Count(L"Deinit brevant desktop"), 1u);
}

TEST_F(DesktopApplicationTest, MissingGuiControllerIsFatal) {
    EXPECT_EQ(RunWith(0, false, true), 1);
    EXPECT_EQ(capture.Count(L"fatal; GUI controller not found"), 1u);
    // The brain had already started when the controller turned out to be missing, so it must still
    // be stopped.
    EXPECT_EQ(capture.Count(L"Stopping brevant desktop"), 1u);
}

} // namespace
