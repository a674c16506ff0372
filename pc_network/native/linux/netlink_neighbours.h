// The Linux neighbour table over netlink (RTM_GETNEIGH), which any process may read.
#pragma once

#include "native/linux/netlink_socket.h"
#include "neighbour_table.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc_network {

using netlink::DumpProgress;

// Adds the IPv4 entries of that interface found in one received batch of a dump answer with that
// sequence number to `entries`; entries without a 6-byte hardware address are left out. Reads
// every header and attribute within the batch's bounds, whatever the kernel (or a test) put there.
DumpProgress parseNeighbourDump(std::span<const std::byte> batch, int interfaceIndex,
                                std::uint32_t sequence, std::vector<NeighbourEntry>& entries);

class NetlinkNeighbourTable final : public NeighbourTable
{
public:
    std::vector<NeighbourEntry> read(int interfaceIndex) override;
};

} // namespace pc_network
