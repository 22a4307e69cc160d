/*
 * Checks the result object that carries an error's type, code, text and origin, and its rule that
 * an unhandled failure is reported to the log on destruction. The first tests compare the text
 * forms and mark each failure as checked to keep the log quiet. The later ones let objects die
 * inside inner blocks and count the reports captured. Copies share one set of data, while the duty
 * to report passes to the newest copy.
 */
#include "error/err_info.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "platform/system_error_text.h"
#include "support/log_capture.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Fixed method, file and line values let the tests compare complete texts.
ErrInfo MakeTextError(const wchar_t* text) {
    return ErrInfo("Test::MakeTextError", "maker.cpp", 242).SetErrStr(text);
}

TEST(ErrInfo, NewResultIsOkAndEmpty) {
    ErrInfo r("Test::Op", "op.cpp", 1);
    EXPECT_TRUE(r.IsOk());
    EXPECT_EQ(r.ToString(false), L"");
    EXPECT_EQ(r.ToString(true), L"");
    EXPECT_EQ(r.GetErrStr(), L"");
}

TEST(ErrInfo, SystemErrorTextForm) {
    ErrInfo r("Network::UdpSock::SendDirect", "udp_sock.cpp", 242);
    r.SetSysError(ECONNRESET, L"UDP socket: sendto() failed").SetChecked();
    // The code appears in decimal and hex: 104 is 68h. The message is fetched from the system
    // because its wording may vary.
    const std::wstring expected = L" ErrType=1 ErrCode=" + std::to_wstring(ECONNRESET) + L"/68h (" +
                                  os::GetSystemErrorText(ECONNRESET) +
                                  L") ErrStr=UDP socket: sendto() failed Method=Network::UdpSock::SendDirect "
                                  L"File=udp_sock.cpp Line=242";
    EXPECT_EQ(r.ToString(false), expected);
}

TEST(ErrInfo, NegativeCodeWrittenUnsigned) {
    ErrInfo r("M", "f", 1);
    r.SetSysError(-1, L"").SetChecked();
    // As an unsigned 32-bit number, -1 is 4294967295, or FFFFFFFF in hex. The cut at 32 characters
    // keeps the first two hex digits.
    EXPECT_EQ(r.ToString(true).substr(0, 32), L" ErrType=1 ErrCode=4294967295/FF");
}

TEST(ErrInfo, TextErrorForms) {
    ErrInfo r = MakeTextError(L"Invalid socket");
    r.SetChecked();
    // The short form leaves out method, file and line; the full form below adds them.
    EXPECT_EQ(r.ToString(true), L" ErrStr=Invalid socket");
    EXPECT_EQ(r.ToString(false),
              L" ErrStr=Invalid socket Method=Test::MakeTextError File=maker.cpp Line=242");
}

TEST(ErrInfo, EmptyTextErrorShowsOnlyWhere) {
    ErrInfo r = MakeTextError(L"");
    r.SetChecked();
    EXPECT_FALSE(r.IsOk());
    EXPECT_EQ(r.ToString(true), L"");
    EXPECT_EQ(r.ToString(false), L" Method=Test::MakeTextError File=maker.cpp Line=242");
}

TEST(ErrInfo, AppendJoinsWithCrLfAndKeepsSystemType) {
    ErrInfo text("M", "f", 1);
    // The first append turns an empty result into a text error without a leading line break; the
    // break goes only between texts.
    text.AppendErrStr(L"first").AppendErrStr(L"second").SetChecked();
    EXPECT_EQ(text.GetErrType(), ErrInfo::kTextError);
    EXPECT_EQ(text.GetErrStr(), L"first\r\nsecond");

    ErrInfo sys("M", "f", 1);
    // Appending to a system error must not turn it into a text error, or its code would be lost
    // from view.
    sys.SetSysError(EACCES, L"open").AppendErrStr(L"more").SetChecked();
    EXPECT_EQ(sys.GetErrType(), ErrInfo::kSystemError);
    EXPECT_EQ(sys.GetErrCode(), EACCES);
    EXPECT_EQ(sys.GetErrStr(), L"open\r\nmore");
}

TEST(ErrInfo, Utf8TextIsConverted) {
    ErrInfo r("M", "f", 1);
    r.SetErrStr("\xD0\x96").SetChecked();
    EXPECT_EQ(r.GetErrStr(), L"\u0416");
    // A lead byte without its continuation byte is not valid UTF-8; the text becomes empty and
    // does not keep the earlier one.
    r.SetErrStr("\xC3").SetChecked();
    EXPECT_EQ(r.GetErrStr(), L"");
}

TEST(ErrInfo, CopySharesDataAndTakesDuty) {
    ErrInfo first = MakeTextError(L"a");
    ErrInfo copy(first);
    // Copying marks the source as checked, so the pair reports at most once.
    EXPECT_TRUE(first.IsChecked());
    EXPECT_FALSE(copy.IsChecked());
    // Changes the data both objects share, so the new text is seen through first as well.
    copy.SetErrStr(L"changed");
    EXPECT_EQ(first.GetErrStr(), L"changed");
    copy.SetChecked();
}

class ErrInfoReport : public testing::Test {
protected:
    test::LogCapture capture;
};

TEST_F(ErrInfoReport, UnhandledFailureReportsOnceThroughCopies) {
    {
        // Both objects die at the closing brace, before the count. Only the copy still has the
        // duty to report.
        ErrInfo first = MakeTextError(L"reported-once");
        ErrInfo copy(first);
    }
    EXPECT_EQ(capture.Count(L"reported-once"), 1u);
}

TEST_F(ErrInfoReport, AssigningSuccessOverFailureReportsNothing) {
    {
        ErrInfo target = MakeTextError(L"overwritten");
        // The old failure is discarded without a report, and the success that replaces it has
        // nothing to report.
        target = ErrInfo("M", "f", 1);
    }
    EXPECT_EQ(capture.Count(L"overwritten"), 0u);
}

TEST_F(ErrInfoReport, IsOkDoesNotHandleSetCheckedDoes) {
    {
        ErrInfo tested = MakeTextError(L"tested-only");
        // Asking for the outcome is not handling it, so this object still reports at the end of
        // the block.
        EXPECT_FALSE(tested.IsOk());
        ErrInfo checked = MakeTextError(L"checked");
        checked.SetChecked();
    }
    EXPECT_EQ(capture.Count(L"tested-only"), 1u);
    EXPECT_EQ(capture.Count(L"checked"), 0u);
}

TEST_F(ErrInfoReport, ReportIsTheFullTextForm) {
    { MakeTextError(L"whole"); }
    ASSERT_TRUE(capture.WaitFor(L"whole"));
    const auto lines = capture.Lines();
    bool found = false;
    // Only the end of each line is compared, so whatever the log puts in front of the report does
    // not matter.
    for (const auto& l : lines)
        found |= l.ends_with(L" ErrStr=whole Method=Test::MakeTextError File=maker.cpp Line=242\r\n");
    EXPECT_TRUE(found);
}

TEST_F(ErrInfoReport, LevelBelowZeroSilencesReports) {
    auto log = GetEnvironment()->GetLog();
    // The failure has to be created and destroyed while the level is low, since the report is made
    // on destruction. The old level is put back because other tests use the same log.
    const int32_t old = log->SetLoggingLevel(-1);
    { MakeTextError(L"silenced"); }
    log->SetLoggingLevel(old);
    EXPECT_EQ(capture.Count(L"silenced"), 0u);
}

} // namespace
