/*
 * Checks how a program path is cut into directory, name and extension, and that the running
 * program's path is found. ShapeModulePath works on text alone, so its table can use paths that
 * don't exist; GetModulePath is compared with the real executable.
 */
#include "fs/module_path.h"

#include "fs/path.h"
#include "text/utf8.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

struct ShapeCase {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::wstring fileName;
    bool keepDir;
    bool keepExt;
    std::wstring expected;
};

// googletest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class ShapeModulePathTable : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeModulePathTable, GivesExpectedPart) {
    const ShapeCase& c = GetParam();
    EXPECT_EQ(fs::ShapeModulePath(c.fileName, c.keepDir, c.keepExt), c.expected);
}

// Only the last extension goes: libm.so.6 becomes libm.so. A dot counts only inside the file name
// and not at its start, so app.d and .hidden stay whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeModulePathTable,
    testing::Values(
        ShapeCase{"Full", L"/opt/brevant/brevant-desktop", true, true, L"/opt/brevant/brevant-desktop"},
        ShapeCase{"NameOnly", L"/opt/brevant/brevant-desktop", false, true, L"brevant-desktop"},
        ShapeCase{"NoExtensionToCut", L"/opt/brevant/brevant-desktop", true, false,
                  L"/opt/brevant/brevant-desktop"},
        ShapeCase{"DotInDirectoryKeepsPath", L"/opt/app.d/brevant-desktop", true, false,
                  L"/opt/app.d/brevant-desktop"},
        ShapeCase{"DotInDirectoryKeepsName", L"/opt/app.d/brevant-desktop", false, false, L"brevant-desktop"},
        ShapeCase{"ExtensionCut", L"/usr/lib/libm.so.6", true, false, L"/usr/lib/libm.so"},
        ShapeCase{"ExtensionCutFromName", L"/usr/lib/libm.so.6", false, false, L"libm.so"},
        ShapeCase{"LeadingDotIsNoExtension", L"/home/u/.hidden", false, false, L".hidden"},
        ShapeCase{"LeadingDotKeepsPath", L"/home/u/.hidden", true, false, L"/home/u/.hidden"},
        ShapeCase{"NormalisedWithDirectory", L"/opt/./brevant/../bin/prog", true, true, L"/opt/bin/prog"},
        ShapeCase{"LongPathNotCut", L"/" + std::wstring(300, L'x') + L"/prog.bin", true, false,
                  L"/" + std::wstring(300, L'x') + L"/prog"},
        ShapeCase{"Empty", L"", true, false, L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModulePath, ProgramDirectoryIsParentOfExecutable) {
    // The kernel's link gives the expected path independently of the code under test.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(fs::ParentPath(fs::GetModulePath(true, false)),
              cmn::FromUtf8(executable.parent_path().string()));
    // Tied to the name of the test executable: renaming that target breaks this check.
    EXPECT_EQ(fs::GetModulePath(false, true), L"fs_tests");
}

} // namespace
