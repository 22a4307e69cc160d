/*
 * Checks the lookup from a code address to the module that contains it, and from there to the
 * module's file name and path. The program itself serves as one module and a library opened at run
 * time as another. An address outside both must give a null handle and an empty name.
 */
#include "platform/module_lookup.h"

#include "fs/module_path.h"
#include "fs/path.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Its address lies in the test program, so it stands for the program's own module.
int FunctionOfThisProgram() {
    return 7;
}

// A library loaded for one test and unloaded after it.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& name) : _handle(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (_handle != nullptr)
            dlclose(_handle);
    }
    // A copy would close the same handle a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool IsLoaded() const { return _handle != nullptr; }
    const void* Symbol(const char* name) const { return dlsym(_handle, name); }

private:
    void* _handle;
};

TEST(ModuleLookup, NoAddressGivesTheProgramsModule) {
    const os::ModuleHandle own = os::GetModuleOfAddress();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, os::GetModuleOfAddress(reinterpret_cast<const void*>(&FunctionOfThisProgram)));
}

TEST(ModuleLookup, LibraryFunctionGivesTheLibrarysModule) {
    const LoadedLibrary library("libm.so.6");
    ASSERT_TRUE(library.IsLoaded());
    const void* cosine = library.Symbol("cos");
    ASSERT_NE(cosine, nullptr);
    const os::ModuleHandle module = os::GetModuleOfAddress(cosine);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module, os::GetModuleOfAddress());
    EXPECT_EQ(fs::GetModulePath(false, true, module), L"libm.so.6");
    // With the second argument false, the text from the last dot on is cut, so libm.so.6 loses
    // just ".6".
    EXPECT_EQ(fs::GetModulePath(false, false, module), L"libm.so");
}

TEST(ModuleLookup, AddressOutsideEveryModuleGivesNone) {
    // Address 16 lies in the lowest page, where no module is mapped.
    EXPECT_EQ(os::GetModuleOfAddress(reinterpret_cast<const void*>(16)), nullptr);
    EXPECT_EQ(os::GetModuleFileName(reinterpret_cast<const void*>(16)), L"");
}

TEST(ModuleLookup, ProgramFileNameIsTheRunningExecutable) {
    const std::wstring name = os::GetModuleFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name[0], L'/');
    // This ties the test to the name of the executable it is built into; renaming that target
    // breaks it.
    EXPECT_EQ(fs::LastPathComponent(name), L"platform_tests");
    EXPECT_EQ(os::GetModuleFileName(os::GetModuleOfAddress()), name);
}

// The copied library has no dot in its own name but sits in lib.d. Cutting at the last dot of the
// whole path would give a path ending in "/lib" instead of "/lib.d/mathlib".
TEST(ModuleLookup, DotInDirectoryNameDoesNotCutTheExtension) {
    const test::TempDir dir;
    ASSERT_TRUE(dir.IsValid());
    const LoadedLibrary original("libm.so.6");
    ASSERT_TRUE(original.IsLoaded());
    Dl_info info{};
    ASSERT_NE(dladdr(original.Symbol("cos"), &info), 0);
    const std::string folder = dir.File("lib.d");
    std::filesystem::create_directory(folder);
    const std::string copy = folder + "/mathlib";
    // dladdr supplied the real path of the loaded library, so the test needs no fixed library
    // directory.
    std::filesystem::copy_file(info.dli_fname, copy);

    const LoadedLibrary library(copy);
    ASSERT_TRUE(library.IsLoaded());
    const os::ModuleHandle module = os::GetModuleOfAddress(library.Symbol("cos"));
    EXPECT_EQ(fs::GetModulePath(true, false, module), cmn::FromUtf8(copy));
    EXPECT_EQ(fs::GetModulePath(false, false, module), L"mathlib");
}

} // namespace
