// The route lookup on Linux: the kernel names the interface, Qt's interface list (read through
// netlink too) gives its name and addresses in the kernel's order, primary address first.
#include "native/linux/linux_route_lookup.h"

#include "native/linux/netlink_route.h"
#include "route_lookup.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>

namespace pc_network {

namespace {

Adapter adapterFrom(const QNetworkInterface& interface)
{
    Adapter adapter{interface.name(), interface.name(), interface.index(), {}};
    const QList<QNetworkAddressEntry> entries = interface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        adapter.ipv4.push_back({entry.ip().toIPv4Address(), entry.prefixLength()});
    }
    return adapter;
}

} // namespace

Adapter adapterWithIndex(int index)
{
    const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(index);
    if (!interface.isValid())
        return Adapter{{}, {}, index, {}};
    return adapterFrom(interface);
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
            return adapterFrom(interface);
    }
    return std::nullopt;
}

} // namespace pc_network
