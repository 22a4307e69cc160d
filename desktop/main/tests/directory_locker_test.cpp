/*
 * Tests the single-instance lock mostly inside one process: two lockers alive together compete as
 * two programs would, because each binds a socket of its own. An expected failure is marked with
 * SetChecked, since a failure dropped unchecked reports itself.
 */
#include "directory_locker.h"

#include "support/log_capture.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using BrvDesktop::DirectoryLocker;

// Each test uses its own directory name, as locks are system-wide.
std::wstring UniqueDir(const char* test) {
    // The process id keeps parallel runs apart, giving for example "/test/4321/second". The
    // directory need not exist, as the locker uses the path only as a name.
    return L"/test/" + std::to_wstring(getpid()) + L"/" + std::wstring(test, test + strlen(test));
}

TEST(DirectoryLocker, SecondLockOfOneDirectoryFails) {
    const std::wstring dir = UniqueDir("second");
    DirectoryLocker first(dir);
    EXPECT_TRUE(first.TryLock().IsOk());
    EXPECT_TRUE(first.IsLocked());
    DirectoryLocker second(dir);
    ErrInfo r = second.TryLock();
    r.SetChecked();
    EXPECT_FALSE(r.IsOk());
    EXPECT_FALSE(second.IsLocked());
    EXPECT_EQ(r.GetErrStr(), L"Cannot start: another instance has already started in directory: " + dir);
    EXPECT_STREQ(r.GetMethod(), "BrvDesktop::DirectoryLocker::TryLock");
}

TEST(DirectoryLocker, OtherDirectoryAndReleasedLockSucceed) {
    const std::wstring dir = UniqueDir("release");
    {
        DirectoryLocker first(dir);
        ASSERT_TRUE(first.TryLock().IsOk());
        DirectoryLocker other(dir + L"-other");
        EXPECT_TRUE(other.TryLock().IsOk());
    }
    // The block above has destroyed the first locker, so its name is free again.
    DirectoryLocker again(dir);
    EXPECT_TRUE(again.TryLock().IsOk());
}

TEST(DirectoryLocker, BackslashesBecomeSlashes) {
    EXPECT_EQ(DirectoryLocker::LockName(L"C:\\A\\B"), L"C:/A/B");
    DirectoryLocker slashes(UniqueDir("sep") + L"/x/y");
    ASSERT_TRUE(slashes.TryLock().IsOk());
    // Both paths turn into the same name ending in "sep/x/y", so the second lock must fail.
    DirectoryLocker backslashes(UniqueDir("sep") + L"\\x\\y");
    ErrInfo r = backslashes.TryLock();
    r.SetChecked();
    EXPECT_FALSE(r.IsOk());
}

TEST(DirectoryLocker, VeryLongPathsStillLock) {
    // With 300 extra characters the name cannot fit a socket address and is hashed; equal paths
    // must still collide.
    const std::wstring dir = UniqueDir("long") + std::wstring(300, L'd');
    DirectoryLocker first(dir);
    ASSERT_TRUE(first.TryLock().IsOk());
    DirectoryLocker second(dir);
    ErrInfo r = second.TryLock();
    r.SetChecked();
    EXPECT_FALSE(r.IsOk());
}

// Runs in a child: with no descriptor left to open, the lock cannot be made, and that is a failure.
[[noreturn]] void LockWithoutDescriptors() {
    // Zero for both the soft and the hard limit makes the next socket call fail with EMFILE. An
    // unprivileged process cannot raise the hard limit again, hence the child process.
    rlimit none{};
    setrlimit(RLIMIT_NOFILE, &none);
    DirectoryLocker locker(UniqueDir("nofile"));
    ErrInfo r = locker.TryLock();
    const bool failed = !r.IsOk() && r.GetErrCode() == EMFILE && !locker.IsLocked();
    r.SetChecked();
    // Ends the child at once, without exit handlers or static destructors. Codes 3 and 4 cannot be
    // confused with a usual exit of 0 or 1.
    std::_Exit(failed ? 3 : 4);
}

TEST(DirectoryLockerDeathTest, LockThatCannotBeMadeIsAFailure) {
#ifdef BREVANT_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    EXPECT_EXIT(LockWithoutDescriptors(), testing::ExitedWithCode(3), "");
}

} // namespace
