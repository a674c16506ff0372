// The neighbour table reader.
#include "neighbour_table_windows.h"

// The socket headers go first: windows.h would bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <memory>

namespace pc_network::win32 {

namespace {

struct MibTableFree
{
    void operator()(void* table) const { FreeMibTable(table); }
};

std::optional<NeighbourState> stateOf(NL_NEIGHBOR_STATE state)
{
    switch (state) {
    case NlnsProbe: return NeighbourState::probe;
    case NlnsDelay: return NeighbourState::delay;
    case NlnsStale: return NeighbourState::stale;
    case NlnsReachable: return NeighbourState::reachable;
    case NlnsPermanent: return NeighbourState::permanent;
    default: return std::nullopt;
    }
}

} // namespace

std::optional<std::vector<NeighbourEntry>> readNeighbours(unsigned long interfaceIndex)
{
    PMIB_IPNET_TABLE2 raw = nullptr;
    const DWORD error = GetIpNetTable2(AF_INET, &raw);
    const std::unique_ptr<MIB_IPNET_TABLE2, MibTableFree> table(raw);
    if (error == ERROR_NOT_FOUND)
        return std::vector<NeighbourEntry>{};
    if (error != NO_ERROR || !table)
        return std::nullopt;

    std::vector<NeighbourEntry> entries;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPNET_ROW2& row = table->Table[i];
        if (row.InterfaceIndex != interfaceIndex || row.Address.si_family != AF_INET
            || row.PhysicalAddressLength != 6)
            continue;
        const auto state = stateOf(row.State);
        if (!state)
            continue;
        NeighbourEntry entry;
        std::copy_n(row.PhysicalAddress, 6, entry.physicalAddress.begin());
        // wine lists an entry still being resolved as stale with a zero address; a group
        // address (the low bit of the first byte) is the broadcast's or a multicast group's.
        const bool zero = std::all_of(entry.physicalAddress.begin(), entry.physicalAddress.end(),
                                      [](std::uint8_t byte) { return byte == 0; });
        if (zero || (entry.physicalAddress[0] & 1) != 0)
            continue;
        entry.address = ntohl(row.Address.Ipv4.sin_addr.s_addr);
        entry.state = *state;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace pc_network::win32
