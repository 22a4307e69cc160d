// Sanitizer settings for test programs that run Qt, whose libraries are not instrumented.

#if defined(__SANITIZE_ADDRESS__)
// Qt 5.15's offscreen platform adds its screen (and a platform window for each window) and never
// removes them, so they outlive the application. Qt Quick's picture cache keeps every picture an
// Image loaded, with its texture, to the end of the program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n"
           "leak:QQuickPixmap::load\n"
           "leak:QSGRenderContext::textureForFactory\n";
}

// Qt is built without frame pointers: only the slow unwinder reaches the Qt frames that the
// suppressions name.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
#endif

#if defined(BREVANT_TSAN_BUILD)
// Qt and GLib are not instrumented: their mutexes and atomics are invisible to the race detector, so
// whatever Qt hands from one of its threads to another (the QML loader thread's posted events, its
// GLib wake-up descriptor, objects it allocates there and frees on the main thread) looks unordered
// where it passes through an intercepted call (memcpy, new/delete, write). Such calls made by these
// libraries go unchecked, as the rest of their accesses already do; our own code stays checked.
// The QML engine calls tzset while the log's writer thread reads the local time: glibc keeps its time
// zone state under a lock of its own, which the race detector cannot see either.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt5Core.so\n"
           "called_from_lib:libQt5Qml.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "race:tzset_internal\n";
}
#endif
