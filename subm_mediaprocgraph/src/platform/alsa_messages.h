#pragma once

namespace Media {

// Sends the sound library's own messages, which it would print on standard error, to the debug log.
// Any thread; the first call installs the handler for the process.
void RouteAlsaMessagesToLog();

} // namespace Media
