#pragma once

namespace os {

// SIGINT and SIGTERM taken from a descriptor instead of a handler, so that the program can end in order
// instead of being killed. Install blocks both on the calling thread; threads started later inherit that,
// so Install must run before the process starts its first thread. Any thread may then wait for a signal.
class TerminationSignals {
public:
    // Blocks the signals and opens the descriptor; false when the system refuses. Later calls only
    // report whether the descriptor exists.
    static bool Install();
    // Blocks until SIGINT or SIGTERM arrives (or has arrived since Install); returns the signal number,
    // 0 when nothing can be read (no Install).
    static int Wait();
    // Readable while a signal is pending; for event loops that watch descriptors. -1 before Install.
    static int Descriptor();
};

} // namespace os
