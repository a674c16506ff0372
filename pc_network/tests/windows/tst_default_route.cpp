// The default route reader: the choice among a table's rows, and under wine, inside the
// namespace of netns_fixture.sh, the routes that IP Helper reads from the namespace's kernel.
// The socket header goes first: windows.h would bring in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "default_route_windows.h"
#include "windows_network_probe.h"
#include "wine_test.h"

using namespace pc_network::win32;

namespace {

// What netns_fixture.sh builds with ZEL_NETNS_ROUTES=1: the default route goes through eth0,
// wifi0 has none, wifi1 has three that compete.
constexpr std::uint32_t ethernetRouter = 0x0A5A0001; // 10.90.0.1
constexpr std::uint32_t cheapestRouter = 0xC0A85801; // 192.168.88.1, metric 700

// Expects host byte order, so the highest byte is printed first: 0x0A5A0001 gives 10.90.0.1. A
// missing value becomes "none", which keeps it apart from an address of zero, printed as 0.0.0.0.
std::string address(std::optional<std::uint32_t> value)
{
    if (!value)
        return "none";
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(*value >> 24),
                  unsigned((*value >> 16) & 0xff), unsigned((*value >> 8) & 0xff),
                  unsigned(*value & 0xff));
    return text;
}

// Feeds made-up rows to defaultGatewayOf, each time for interface 7, so it needs no adapters.
// Every mismatch is collected, not just the first; an empty string means that all cases passed.
std::string choiceCase()
{
    constexpr unsigned long wifi = 7;
    constexpr unsigned long ethernet = 3;
    constexpr std::uint32_t router = 0xC0A80101; // 192.168.1.1
    constexpr std::uint32_t spare = 0xC0A801FE; // 192.168.1.254
    // Builds a default row: network 0 with prefix length 0. Only the interface, the next hop and
    // the two metrics vary.
    const auto route = [](unsigned long index, std::uint32_t nextHop, unsigned long metric,
                          unsigned long interfaceMetric = 25) {
        return ForwardRow{index, 0, 0, nextHop, metric, interfaceMetric};
    };
    const ForwardRow subnet{wifi, 0xC0A80100, 24, 0, 281, 25};
    const ForwardRow hostRoute{wifi, 0x08080808, 32, spare, 0, 25};
    // The cheapest row is the one with the lowest sum: 5 + 100 = 105 loses to 90 + 10 = 100,
    // though its route metric is lower. The sum needs more than 32 bits: 0xffffffff + 2 would wrap
    // to 1 and wrongly beat 0xfffffff0.
    const struct
    {
        const char* name;
        std::vector<ForwardRow> rows;
        std::optional<std::uint32_t> router;
    } cases[] = {
        {"one default", {subnet, route(wifi, router, 0)}, router},
        {"the lower route metric wins", {route(wifi, spare, 50), route(wifi, router, 10)}, router},
        {"route and interface metric add up",
         {route(wifi, spare, 5, 100), route(wifi, router, 90, 10)},
         router},
        {"a tie goes to the row listed first",
         {route(wifi, spare, 10), route(wifi, router, 10)},
         spare},
        {"metrics near the top do not wrap",
         {route(wifi, spare, 0xffffffff, 2), route(wifi, router, 0xfffffff0, 0)},
         router},
        {"another interface's default is not this one's",
         {route(ethernet, spare, 0), subnet},
         std::nullopt},
        {"another interface's cheaper default is passed over",
         {route(ethernet, spare, 0, 0), route(wifi, router, 500)},
         router},
        {"an on-link default names no router", {route(wifi, 0, 0), subnet}, std::nullopt},
        {"an on-link default gives way to one with a router",
         {route(wifi, 0, 0), route(wifi, router, 100)},
         router},
        {"routes to one network are no default", {subnet, hostRoute}, std::nullopt},
        {"a zero prefix length alone is no default",
         {ForwardRow{wifi, 0x0A000000, 0, spare, 0, 25}},
         std::nullopt},
        {"an empty table", {}, std::nullopt},
    };
    std::string problems;
    for (const auto& each : cases) {
        const auto chosen = defaultGatewayOf(each.rows, wifi);
        // Compares two optionals, so a router named where none is expected counts as a mismatch,
        // and so does a missing one.
        if (chosen != each.router)
            problems += std::string(problems.empty() ? "" : "; ") + each.name + ": "
                        + address(chosen) + " instead of " + address(each.router);
    }
    return problems;
}

} // namespace

int main()
{
    WineTestRun run;
    run.report("the default route's router is chosen from the rows", choiceCase());

    const std::vector<AdapterInfo> adapters = listAdapters();
    const auto wifi = adapterNamed(adapters, L"wifi0");
    const auto ethernet = adapterNamed(adapters, L"eth0");
    const auto competing = adapterNamed(adapters, L"wifi1");
    // The checks below dereference all three adapters, so none of them may run when one is
    // missing.
    if (!wifi || !ethernet || !competing) {
        run.report("set-up", "no adapters wifi0, wifi1 and eth0: run the test through "
                             "netns_fixture.sh with ZEL_NETNS_ROUTES=1");
        return run.finish();
    }

    std::string problem;
    // The rows are not used further; reading them here gives a failed read a message of its own
    // instead of a puzzling router mismatch.
    const auto rows = readForwardTable();
    if (!rows)
        problem = "the table could not be read";
    else if (const auto router = defaultGatewayOn(ethernet->index); router != ethernetRouter)
        problem = address(router) + " instead of " + address(ethernetRouter);
    run.report("the interface with the default route names its router", problem);

    // The checks share this string, so it is emptied before each one; otherwise an earlier failure
    // would be reported again under the next name.
    problem.clear();
    if (const auto router = defaultGatewayOn(wifi->index))
        problem = address(router);
    run.report("an interface without a default route names none", problem);

    problem.clear();
    if (const auto router = defaultGatewayOn(competing->index); router != cheapestRouter)
        problem = address(router) + " instead of " + address(cheapestRouter);
    run.report("of competing defaults the cheapest with a router is named", problem);
    return run.finish();
}
