// The neighbour (ARP) table of one interface through IP Helper's GetIpNetTable2: which hardware
// address answers for which IPv4 address. Plain C++ without Qt, so that it cross-builds with
// mingw-w64 and runs under test with wine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pc_network::win32 {

enum class NeighbourState { probe, delay, stale, reachable, permanent };

struct NeighbourEntry
{
    std::uint32_t address = 0; // host order
    std::array<std::uint8_t, 6> physicalAddress{};
    NeighbourState state = NeighbourState::stale;

    friend bool operator==(const NeighbourEntry&, const NeighbourEntry&) = default;
};

// The IPv4 neighbours of that interface that have a hardware address: entries still being
// resolved or found unreachable are left out, and so are broadcast and multicast ones. Absent
// when the table cannot be read.
std::optional<std::vector<NeighbourEntry>> readNeighbours(unsigned long interfaceIndex);

} // namespace pc_network::win32
