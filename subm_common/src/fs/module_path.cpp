/*
 * Reduces a module's full file name to the parts the caller asks for; the cutting is kept apart
 * from the system query, so it works on any string.
 */
#include "fs/module_path.h"

#include "fs/normalize_path.h"
#include "fs/path.h"

namespace fs {

std::wstring ShapeModulePath(const std::wstring& fileName, bool keepDir, bool keepExt) {
    const size_t separator = fileName.rfind(PathSeparator());
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    const size_t start = keepDir ? 0 : nameStart;
    size_t end = fileName.size();
    if (!keepExt) {
        const size_t dot = fileName.rfind(L'.');
        // In "/a/.conf" the dot and nameStart are both 3, so the name stays whole; in "/v1.2/tool"
        // the dot lies before nameStart.
        if (dot != std::wstring::npos && dot > nameStart)
            end = dot;
    }
    std::wstring result = fileName.substr(start, end - start);
    if (keepDir)
        NormalizePath(result);
    return result;
}

std::wstring GetModulePath(bool keepDir, bool keepExt, os::ModuleHandle module) {
    return ShapeModulePath(os::GetModuleFileName(module), keepDir, keepExt);
}

} // namespace fs
