// Runs the demo intercom servers on loopback until SIGINT or SIGTERM. Prints first where they listen and
// which client addresses and RTP port the client should use, one line each, then "ready", then a line for
// everything the servers do:
//   server A 127.0.1.1 127.0.2.1 PORT
//   server B 127.0.1.2 127.0.2.2 PORT
//   client 127.0.1.10 127.0.2.10 RTP-PORT
//   ready
#include "demo_conversations.h"
#include "demo_intercom_server.h"
#include "platform/termination_signals.h"
#include "support/net_test_support.h"
#include "text/utf8.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

[[gnu::constructor(101)]] void TakeTerminationSignals() {
    os::TerminationSignals::Install();
}

const wchar_t* const kClientHosts[] = {L"127.0.1.10", L"127.0.2.10"};
constexpr int kPortTries = 20;

std::mutex g_printing;

void Print(const std::wstring& line) {
    std::lock_guard lock(g_printing);
    std::printf("%s\n", cmn::ToUtf8(line).c_str());
    std::fflush(stdout);
}

void PrintServer(brvtest::FakeIntercomServer& server) {
    std::wstring line = L"server " + server.Name();
    for (size_t i = 0; i < server.Networks(); ++i)
        line += L" " + server.AddressText(i);
    Print(line + L" " + std::to_wstring(server.Port(0)));
}

// A UDP port free on every client address just now; 0 when none was found.
uint16_t FreeClientRtpPort() {
    for (int attempt = 0; attempt < kPortTries; ++attempt) {
        nettest::RawSocket first = nettest::RawSocket::Udp(nettest::Loopback(0, kClientHosts[0]));
        const uint16_t port = first.LocalAddr().GetPort();
        nettest::RawSocket second = nettest::RawSocket::Udp(nettest::Loopback(port, kClientHosts[1]));
        if (port != 0 && second.LocalAddr().GetPort() == port)
            return port;
    }
    return 0;
}

} // namespace

int main() {
    brvdemo::DemoIntercomServer demo(brvdemo::DemoConversations());
    demo.SetOnLine(Print);
    const uint16_t clientRtpPort = FreeClientRtpPort();
    if (clientRtpPort == 0 || !demo.Start()) {
        std::fprintf(stderr, "demo_intercom_server: cannot listen on loopback\n");
        return 1;
    }
    PrintServer(demo.Server(brvdemo::DemoIntercomServer::kServerA));
    PrintServer(demo.Server(brvdemo::DemoIntercomServer::kServerB));
    Print(std::wstring(L"client ") + kClientHosts[0] + L" " + kClientHosts[1] + L" " +
          std::to_wstring(clientRtpPort));
    Print(L"ready");
    os::TerminationSignals::Wait();
    demo.Stop();
    return 0;
}
