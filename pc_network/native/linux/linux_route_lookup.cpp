// The route lookup on Linux: the kernel names the interface, Qt's interface list (read through
// netlink too) gives its name and addresses in the kernel's order, primary address first, and
// the kernel's link dump tells what kind of link each one is.
#include "native/linux/linux_route_lookup.h"

#include "native/linux/netlink_links.h"
#include "native/linux/netlink_route.h"
#include "route_lookup.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include <net/if.h>

namespace pc_network {

namespace {

Adapter adapterFrom(const QNetworkInterface& interface,
                    const std::map<int, netlink::LinkRecord>& links)
{
    Adapter adapter{interface.name(), interface.name(), interface.index(), {}};
    const QList<QNetworkAddressEntry> entries = interface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        adapter.ipv4.push_back({entry.ip().toIPv4Address(), entry.prefixLength()});
    }
    // A link the dump did not list (it came up in between, or the kernel could not be asked)
    // stays of unknown kind, and so is trusted with nothing.
    const auto link = links.find(interface.index());
    if (link != links.end()) {
        adapter.link = linuxLinkType(link->second.facts);
        adapter.up =
            (link->second.facts.flags & IFF_UP) && (link->second.facts.flags & IFF_RUNNING);
    }
    return adapter;
}

} // namespace

Adapter adapterWithIndex(int index)
{
    const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(index);
    if (!interface.isValid())
        return Adapter{{}, {}, index, {}};
    return adapterFrom(interface, netlink::readLinks());
}

std::optional<Adapter> adapterTowards(std::uint32_t address)
{
    const netlink::RouteAnswer answer = netlink::routeTowards(address);
    if (answer.status != netlink::RouteAnswer::Status::found)
        return std::nullopt;
    return adapterWithIndex(answer.interfaceIndex);
}

std::optional<Adapter> adapterNamed(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // By name only: Qt's interfaceFromName would take a name made of digits for an index.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (interface.name() == name)
            return adapterFrom(interface, netlink::readLinks());
    }
    return std::nullopt;
}

std::vector<Adapter> allAdapters()
{
    const std::map<int, netlink::LinkRecord> links = netlink::readLinks();
    std::vector<Adapter> adapters;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces)
        adapters.push_back(adapterFrom(interface, links));
    return adapters;
}

KernelView kernelViewTowards(std::uint32_t address)
{
    KernelView view;
    view.adapters = allAdapters();
    const netlink::RouteAnswer answer = netlink::routeTowards(address);
    if (answer.status != netlink::RouteAnswer::Status::found)
        return view;
    for (const Adapter& adapter : view.adapters) {
        if (adapter.index == answer.interfaceIndex) {
            view.routeAdapter = adapter;
            return view;
        }
    }
    view.routeAdapter = Adapter{{}, {}, answer.interfaceIndex, {}};
    return view;
}

} // namespace pc_network
