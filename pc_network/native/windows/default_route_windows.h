// The router of one interface: the next hop of its IPv4 default route in IP Helper's route table
// (GetIpForwardTable2). Plain C++ without Qt, so that it cross-builds with mingw-w64 and runs
// under test with wine.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace pc_network::win32 {

// One IPv4 route as the table lists it, with the metric of the interface it leaves through:
// Windows ranks routes by the sum of the two.
struct ForwardRow
{
    unsigned long interfaceIndex = 0;
    std::uint32_t destination = 0; // host order
    int prefixLength = 0;
    std::uint32_t nextHop = 0; // host order; 0.0.0.0: on-link
    unsigned long metric = 0;
    unsigned long interfaceMetric = 0;

    friend bool operator==(const ForwardRow&, const ForwardRow&) = default;
};

// The next hop of that interface's default route (0.0.0.0/0) that Windows would use: the lowest
// route metric plus interface metric; on a tie, the row listed first. On-link default routes
// name no router and are passed over.
std::optional<std::uint32_t> defaultGatewayOf(const std::vector<ForwardRow>& rows,
                                              unsigned long interfaceIndex);

// The routes of the IPv4 table, each with its interface's metric (0 when the interface table
// cannot be read: every row of one interface then keeps its order). Absent when the route table
// cannot be read.
std::optional<std::vector<ForwardRow>> readForwardTable();

// The router of that interface, read on a thread of its own and given up after `deadline`; while
// a read given up still hangs, none is started. Absent when the interface has none, or the table
// cannot be read in time.
std::optional<std::uint32_t>
defaultGatewayOn(unsigned long interfaceIndex,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));

} // namespace pc_network::win32
