#pragma once

namespace os {

// SIGINT and SIGTERM turned into a readable descriptor, so that the program can end in order instead of
// being killed. Install once, early in main; any thread may then wait for the signal.
class TerminationSignals {
public:
    // Installs the handlers; false when the system refuses.
    static bool Install();
    // Blocks until SIGINT or SIGTERM arrives (or has arrived since Install); returns the signal number.
    static int Wait();
    // Readable once a signal has arrived; for event loops that watch descriptors. -1 before Install.
    static int Descriptor();
};

} // namespace os
