/*
 * Composes the texts that identify a build from two constants and the compiler's predefined
 * macros, so they are fixed at compile time.
 */
#include "cmn/build_info.h"

#include "text/utf8.h"

namespace cmn {
namespace {

constexpr wchar_t kModuleName[] = L"velarion";
constexpr wchar_t kRelease[] = L"v1.0.0.8";

std::wstring PlatformTag() {
    std::wstring tag = L"Linux";
#if defined(__x86_64__)
    tag += L" x86_64";
#elif defined(__aarch64__)
    tag += L" aarch64";
#endif
#if defined(__clang__)
    // Clang is tested first because it defines __GNUC__ too.
    tag += L" clang " + FromUtf8(__clang_version__);
#elif defined(__GNUC__)
    tag += L" gcc " + FromUtf8(__VERSION__);
#endif
    return tag;
}

} // namespace

std::wstring BuildRelease() {
    return kRelease;
}

std::wstring BuildDate() {
    // The moment this source file was compiled; rebuilding other files does not move it.
    return L" " + FromUtf8(__DATE__) + L" " + FromUtf8(__TIME__);
}

std::wstring BuildFullInfo() {
    return std::wstring(kModuleName) + L" " + kRelease + BuildDate() + L" " + PlatformTag();
}

} // namespace cmn
