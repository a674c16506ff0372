// The default route reader.
#include "default_route_windows.h"

#include "bounded_call.h"

// The socket headers go first: windows.h would bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <map>
#include <memory>

namespace pc_network::win32 {

namespace {

// Finds an interface's IPv4 router by copying the system's route table into plain rows and picking
// the cheapest default route. defaultGatewayOn runs readForwardTable on another thread under a
// deadline, and that joins each route with its interface's metric from interfaceMetrics.
// defaultGatewayOf then chooses among the rows without any system call. IP Helper allocates the
// tables, so they are released through FreeMibTable on each way out.
struct MibTableFree
{
    void operator()(void* table) const { FreeMibTable(table); }
};

// Interface index to its IPv4 metric; empty when the table cannot be read.
std::map<unsigned long, unsigned long> interfaceMetrics()
{
    PMIB_IPINTERFACE_TABLE raw = nullptr;
    const DWORD error = GetIpInterfaceTable(AF_INET, &raw);
    const std::unique_ptr<MIB_IPINTERFACE_TABLE, MibTableFree> table(raw);
    std::map<unsigned long, unsigned long> metrics;
    if (error != NO_ERROR || !table)
        return metrics;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPINTERFACE_ROW& row = table->Table[i];
        if (row.Family == AF_INET)
            metrics[row.InterfaceIndex] = row.Metric;
    }
    return metrics;
}

} // namespace

std::optional<std::uint32_t> defaultGatewayOf(const std::vector<ForwardRow>& rows,
                                              unsigned long interfaceIndex)
{
    const ForwardRow* best = nullptr;
    // 64 bits: two metrics near ULONG's top must not wrap into a winner.
    const auto cost = [](const ForwardRow& row) {
        return std::uint64_t(row.metric) + std::uint64_t(row.interfaceMetric);
    };
    for (const ForwardRow& row : rows) {
        if (row.interfaceIndex != interfaceIndex || row.destination != 0 || row.prefixLength != 0
            || row.nextHop == 0)
            continue;
        // Strictly less, so the earlier row keeps a tie. A route metric of 0 on an interface with
        // 50 (sum 50) beats 25 on one with 35 (sum 60).
        if (!best || cost(row) < cost(*best))
            best = &row;
    }
    return best ? std::optional<std::uint32_t>(best->nextHop) : std::nullopt;
}

std::optional<std::vector<ForwardRow>> readForwardTable()
{
    PMIB_IPFORWARD_TABLE2 raw = nullptr;
    const DWORD error = GetIpForwardTable2(AF_INET, &raw);
    const std::unique_ptr<MIB_IPFORWARD_TABLE2, MibTableFree> table(raw);
    // An empty table is an answer, not a failure.
    if (error == ERROR_NOT_FOUND)
        return std::vector<ForwardRow>{};
    if (error != NO_ERROR || !table)
        return std::nullopt;

    const std::map<unsigned long, unsigned long> metrics = interfaceMetrics();
    std::vector<ForwardRow> rows;
    rows.reserve(table->NumEntries);
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& route = table->Table[i];
        if (route.DestinationPrefix.Prefix.si_family != AF_INET
            || route.NextHop.si_family != AF_INET)
            continue;
        ForwardRow row;
        row.interfaceIndex = route.InterfaceIndex;
        row.destination = ntohl(route.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr);
        row.prefixLength = route.DestinationPrefix.PrefixLength;
        row.nextHop = ntohl(route.NextHop.Ipv4.sin_addr.s_addr);
        row.metric = route.Metric;
        const auto metric = metrics.find(route.InterfaceIndex);
        row.interfaceMetric = metric == metrics.end() ? 0 : metric->second;
        rows.push_back(row);
    }
    return rows;
}

std::optional<std::uint32_t> defaultGatewayOn(unsigned long interfaceIndex,
                                              std::chrono::milliseconds deadline)
{
    // One for the whole process: IP Helper hangs for every caller alike.
    static const auto hung = std::make_shared<HungCalls>();
    // The lambda captures nothing, so a thread left running holds no reference into this call.
    const auto rows = callWithDeadline([] { return readForwardTable(); }, deadline, hung);
    // The outer optional is absent when the call gave no answer in time, the inner one when the
    // table could not be read.
    if (!rows || !*rows)
        return std::nullopt;
    return defaultGatewayOf(**rows, interfaceIndex);
}

} // namespace pc_network::win32
