// The setup socket held to one adapter, under wine inside the namespace of two_links.sh: a
// socket bound to 0.0.0.0:18266 as the provisioning worker binds it sends broadcasts, and the
// receivers at the far ends of the two links say which link each datagram took. Every case
// ends with a unicast marker on each link; datagrams on one link arrive in order, so once both
// markers are in, whatever a link was going to get of the case is in too.
// The socket headers go first: windows.h would bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "socket_interface.h"
#include "wine_test.h"

using native_platform::InterfacePin;
using native_platform::pinOutgoingInterface;

namespace {

constexpr std::uint32_t wifiBroadcast = 0xC0A84DFF; // 192.168.77.255
constexpr std::uint32_t wifiFarEnd = 0xC0A84D01; // 192.168.77.1
constexpr std::uint32_t ethernetFarEnd = 0x0A5A0001; // 10.90.0.1
constexpr std::uint16_t receiverPort = 7001;
constexpr std::uint16_t answerPort = 18266;
constexpr int copies = 3;

struct Logs
{
    std::string wifi;
    std::string ethernet;
};

// The index of the adapter with this friendly name; 0 when there is none.
unsigned long indexOf(const wchar_t* friendlyName)
{
    ULONG size = 16 * 1024;
    std::string buffer(size, '\0');
    if (GetAdaptersAddresses(AF_INET, 0, nullptr,
                             reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size)
        != ERROR_SUCCESS)
        return 0;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        if (adapter->FriendlyName && std::wstring(adapter->FriendlyName) == friendlyName)
            return adapter->IfIndex;
    }
    return 0;
}

class Socket
{
public:
    Socket() : m_socket(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }

    SOCKET get() const { return m_socket; }

    // As the provisioning worker's socket: 0.0.0.0 on the answer port, shared, broadcast on.
    bool bindLikeTheWorker()
    {
        const BOOL on = TRUE;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(answerPort);
        return setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                          sizeof on)
                   == 0
               && setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                             sizeof on)
                      == 0
               && bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }

    bool sendTo(std::uint32_t address, const std::string& payload) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(receiverPort);
        to.sin_addr.s_addr = htonl(address);
        return sendto(m_socket, payload.data(), int(payload.size()), 0,
                      reinterpret_cast<const sockaddr*>(&to), sizeof to)
               == int(payload.size());
    }

    // The next datagram within two seconds; empty when none came.
    std::string receive() const
    {
        const DWORD timeout = 2000;
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        char buffer[64];
        const int got = recv(m_socket, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, std::size_t(got)) : std::string();
    }

private:
    SOCKET m_socket;
};

int linesEqualTo(const std::string& path, const std::string& wanted)
{
    std::ifstream log(path);
    int count = 0;
    for (std::string line; std::getline(log, line);)
        count += line == wanted ? 1 : 0;
    return count;
}

// Sends a marker to each far end and waits for both: after them, a link's log holds all that
// it will get of what was sent before.
std::string settle(const Logs& logs, const std::string& tag)
{
    Socket marker;
    const std::string text = "marker " + tag;
    if (!marker.sendTo(wifiFarEnd, text) || !marker.sendTo(ethernetFarEnd, text))
        return "the markers could not be sent";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (linesEqualTo(logs.wifi, text) == 0 || linesEqualTo(logs.ethernet, text) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return "the markers did not arrive";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

struct SendCase
{
    const char* name;
    // Pins before the send, in order; 0 lets the system choose again.
    std::vector<unsigned long> pins;
    std::uint32_t destination;
    bool overWifi; // else over Ethernet
};

std::string sendCase(const SendCase& test, int number, const Logs& logs)
{
    Socket socket;
    if (!socket.bindLikeTheWorker())
        return "the socket cannot be bound to 0.0.0.0:18266";
    for (const unsigned long index : test.pins) {
        if (pinOutgoingInterface(std::intptr_t(socket.get()), index) != InterfacePin::pinned)
            return "not pinned to index " + std::to_string(index);
    }
    const std::string tag = "case " + std::to_string(number);
    for (int i = 0; i < copies; ++i) {
        if (!socket.sendTo(test.destination, tag))
            return "sendto failed: " + std::to_string(WSAGetLastError());
    }
    if (auto problem = settle(logs, tag); !problem.empty())
        return problem;
    const int overWifi = linesEqualTo(logs.wifi, tag);
    const int overEthernet = linesEqualTo(logs.ethernet, tag);
    if (overWifi != (test.overWifi ? copies : 0) || overEthernet != (test.overWifi ? 0 : copies))
        return "over wifi0 " + std::to_string(overWifi) + ", over eth0 "
               + std::to_string(overEthernet) + " of " + std::to_string(copies);
    return {};
}

// Held to wifi0, the socket still hears the answers that come to its port over either link.
std::string answersCase(unsigned long wifiIndex)
{
    Socket socket;
    if (!socket.bindLikeTheWorker()
        || pinOutgoingInterface(std::intptr_t(socket.get()), wifiIndex) != InterfacePin::pinned)
        return "no pinned socket";
    Socket asker;
    if (!asker.sendTo(wifiFarEnd, "echo") || !asker.sendTo(ethernetFarEnd, "echo"))
        return "the echo requests could not be sent";
    std::set<std::string> answers;
    for (int i = 0; i < 2; ++i)
        answers.insert(socket.receive());
    if (answers != std::set<std::string>{"reply air", "reply lan"}) {
        std::string got;
        for (const std::string& answer : answers)
            got += " \"" + visible(answer) + "\"";
        return "answers:" + got;
    }
    return {};
}

std::string invalidSocketCase()
{
    if (pinOutgoingInterface(-1, 1) != InterfacePin::failed)
        return "a socket that does not exist was pinned";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    WineTestRun run;
    WSADATA winsock{};
    if (argc != 3 || WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        run.report("set-up", "usage: tst_socket_interface WIFI_LOG ETHERNET_LOG, or no winsock");
        return run.finish();
    }
    const Logs logs{argv[1], argv[2]};
    const unsigned long wifi = indexOf(L"wifi0");
    const unsigned long ethernet = indexOf(L"eth0");
    if (wifi == 0 || ethernet == 0) {
        run.report("set-up", "no adapters wifi0 and eth0: run the test through two_links.sh");
        return run.finish();
    }

    const SendCase cases[] = {
        // What the test can tell apart: unpinned, the limited broadcast takes the default route.
        {"limited broadcast, not pinned: the default route's link", {}, INADDR_BROADCAST, false},
        {"limited broadcast pinned to wifi0", {wifi}, INADDR_BROADCAST, true},
        {"directed broadcast pinned to wifi0", {wifi}, wifiBroadcast, true},
        {"pinned to eth0, then to wifi0", {ethernet, wifi}, INADDR_BROADCAST, true},
        {"pinned, then index 0: the system chooses again", {wifi, 0}, INADDR_BROADCAST, false},
    };
    int number = 0;
    for (const SendCase& test : cases)
        run.report(test.name, sendCase(test, ++number, logs));
    run.report("a pinned socket hears answers on its port", answersCase(wifi));
    run.report("no socket, no pin", invalidSocketCase());
    WSACleanup();
    return run.finish();
}
