// The neighbour table reader under wine, inside the namespace of netns_fixture.sh: a datagram to
// the far end of "wifi0" makes the kernel resolve its hardware address, which GetIpNetTable2
// then lists; an address that nobody holds never shows up with one.
// The socket header goes first: windows.h would bring in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "neighbour_table_windows.h"
#include "windows_network_probe.h"
#include "wine_test.h"

using namespace pc_network::win32;

namespace {

// What netns_fixture.sh builds.
constexpr std::uint32_t farEnd = 0xC0A84D01; // 192.168.77.1 on wifi0
constexpr std::uint32_t nobody = 0xC0A84D63; // 192.168.77.99
const std::array<std::uint8_t, 6> farEndHardware = {0x02, 0x5a, 0x45, 0x4c, 0x00, 0x01};

class Winsock
{
public:
    Winsock() { m_started = WSAStartup(MAKEWORD(2, 2), &m_data) == 0; }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    ~Winsock()
    {
        if (m_started)
            WSACleanup();
    }
    bool started() const { return m_started; }

private:
    WSADATA m_data{};
    bool m_started = false;
};

// One small datagram to the discard port: all a sweep does to fill the table.
std::string sendTo(std::uint32_t address)
{
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return "socket: " + std::to_string(WSAGetLastError());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(address);
    const char payload[] = "zel";
    const int sent =
        sendto(s, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const int error = WSAGetLastError();
    closesocket(s);
    return sent == int(sizeof payload) ? std::string() : "sendto: " + std::to_string(error);
}

const NeighbourEntry* entryFor(const std::vector<NeighbourEntry>& entries, std::uint32_t address)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [&](const NeighbourEntry& each) { return each.address == address; });
    return found == entries.end() ? nullptr : &*found;
}

std::string hardware(const std::array<std::uint8_t, 6>& bytes)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

// The far end resolves within milliseconds; the wait only bounds a slow machine.
std::optional<std::vector<NeighbourEntry>> waitForEntry(unsigned long index, std::uint32_t address)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        auto entries = readNeighbours(index);
        if (!entries || entryFor(*entries, address) || std::chrono::steady_clock::now() > deadline)
            return entries;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

int main()
{
    WineTestRun run;
    const Winsock winsock;
    const std::vector<AdapterInfo> adapters = listAdapters();
    const auto wifi = adapterNamed(adapters, L"wifi0");
    const auto ethernet = adapterNamed(adapters, L"eth0");
    if (!winsock.started() || !wifi || !ethernet) {
        run.report("set-up", "no winsock, or no adapters wifi0 and eth0: run the test through "
                             "netns_fixture.sh");
        return run.finish();
    }

    std::string problem = sendTo(farEnd);
    if (problem.empty())
        problem = sendTo(nobody);
    std::optional<std::vector<NeighbourEntry>> entries;
    if (problem.empty()) {
        entries = waitForEntry(wifi->index, farEnd);
        if (!entries)
            problem = "the table could not be read";
    }
    if (problem.empty()) {
        const NeighbourEntry* answering = entryFor(*entries, farEnd);
        if (!answering)
            problem = "the far end is not listed";
        else if (answering->physicalAddress != farEndHardware
                 || answering->state != NeighbourState::reachable)
            problem = "the far end is listed as " + hardware(answering->physicalAddress)
                      + ", state " + std::to_string(int(answering->state));
    }
    run.report("an answering neighbour is listed with its hardware address", problem);

    problem.clear();
    if (entries && entryFor(*entries, nobody))
        problem = "listed as " + hardware(entryFor(*entries, nobody)->physicalAddress);
    run.report("an address nobody holds is left out", problem);

    // wine lists multicast groups as permanent entries of every interface, and the other
    // interface never spoke to 192.168.77.1.
    problem.clear();
    const auto other = readNeighbours(ethernet->index);
    if (!other)
        problem = "the table could not be read";
    else if (!other->empty())
        problem = std::to_string(other->size()) + " entries, the first "
                  + hardware(other->front().physicalAddress);
    run.report("another interface's table holds nothing", problem);
    return run.finish();
}
