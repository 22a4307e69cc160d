// Runs a fake intercom server on loopback until its input ends:
//   fake_intercom_server NAME ADDRESS... (e.g. A 127.0.1.1 127.0.2.1)
// Prints the listening addresses, then every frame received, one line each.
#include "support/fake_intercom_server.h"
#include "text/utf8.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::wstring Wide(const char* text) {
    return cmn::FromUtf8(text);
}

} // namespace

int main(int argc, char** argv) {
    // The program name, NAME and at least one address make 3. Wrong usage exits with 2, a failed
    // Start with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NAME ADDRESS...\n", argv[0]);
        return 2;
    }
    std::vector<std::wstring> addresses;
    for (int i = 2; i < argc; ++i)
        addresses.push_back(Wide(argv[i]));
    brvtest::FakeIntercomServer server(Wide(argv[1]), addresses);
    if (!server.Start()) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    for (size_t i = 0; i < server.Networks(); ++i)
        std::printf("listening %s\n", cmn::ToUtf8(server.Address(i).ToString()).c_str());
    // Output to a pipe is buffered, and whoever started the program needs these lines to learn the
    // ports the system picked.
    std::fflush(stdout);
    size_t printed = 0;
    std::thread reader([&] {
        std::string line;
        // The lines themselves are ignored; only the end of input matters. Shutdown then makes
        // IsListening(0) false, which ends the loop in main.
        while (std::getline(std::cin, line)) {
        }
        server.Shutdown();
    });
    while (server.IsListening(0)) {
        // Frames returns the whole record each time, so printed holds how many were written in
        // earlier rounds.
        const auto frames = server.Frames();
        for (; printed < frames.size(); ++printed)
            std::printf("network %zu: %s\n", frames[printed].network, frames[printed].frame.bytes.c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reader.join();
    return 0;
}
