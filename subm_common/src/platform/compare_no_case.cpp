/*
 * Compares wide strings without regard to letter case, through one locale object built on the
 * first call, under thread-safe static initialisation, and then reused by later calls.
 */
#include "platform/compare_no_case.h"

#include <locale.h>
#include <wchar.h>

namespace os {

namespace {

locale_t MakeCaseLocale() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) // no UTF-8 tables: ASCII case rules
        locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
    static const locale_t locale = MakeCaseLocale();
    return wcscasecmp_l(a, b, locale);
}

} // namespace os
