// Sanitizer settings for test programs that run Qt, whose libraries are not instrumented.

#if defined(__SANITIZE_ADDRESS__)
// Qt 5.15's offscreen platform adds its screen when the application starts and never removes it, so
// the screen and its QScreen outlive the application.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n";
}
#endif

#if defined(BREVANT_TSAN_BUILD)
// Qt and GLib are not instrumented: their mutexes and atomics are invisible to the race detector, so
// whatever Qt hands from one of its threads to another (the QML loader thread's posted events, its
// GLib wake-up descriptor, objects it allocates there and frees on the main thread) looks unordered
// where it passes through an intercepted call (memcpy, new/delete, write). Such calls made by these
// libraries go unchecked, as the rest of their accesses already do; our own code stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt5Core.so\n"
           "called_from_lib:libQt5Qml.so\n"
           "called_from_lib:libglib-2.0.so\n";
}
#endif
