// The choice of the way out for the setup broadcast, from a snapshot.
#include "broadcast_route.h"

namespace pc_network {

PinMethod platformPinMethod()
{
#ifdef Q_OS_WIN
    return PinMethod::directedBroadcast;
#else
    return PinMethod::interfaceIndex;
#endif
}

QHostAddress BroadcastRoute::limitedBroadcast()
{
    return QHostAddress(QHostAddress::Broadcast);
}

std::optional<QHostAddress> directedBroadcast(const Adapter& adapter)
{
    // The primary address only: a second subnet on the same adapter is usually an alias or a
    // left-over, and one broadcast address must never become several.
    if (adapter.ipv4.empty())
        return std::nullopt;
    const Ipv4Interface& primary = adapter.ipv4.front();
    if (primary.prefixLength < 0 || primary.prefixLength > 30)
        return std::nullopt;
    const std::uint32_t hostMask =
        primary.prefixLength == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> primary.prefixLength);
    return QHostAddress(primary.address | hostMask);
}

BroadcastRoute routeThroughAdapter(const Adapter& adapter, PinMethod method)
{
    BroadcastRoute route;
    route.destination = BroadcastRoute::limitedBroadcast();
    route.adapter = adapter.displayName.isEmpty() ? adapter.name : adapter.displayName;
    if (method == PinMethod::interfaceIndex && adapter.index != 0) {
        route.interfaceIndex = adapter.index;
        route.reason = QStringLiteral("255.255.255.255 through interface %1 (index %2)")
                           .arg(route.adapter, QString::number(adapter.index));
        return route;
    }
    if (const auto directed = directedBroadcast(adapter)) {
        route.destination = *directed;
        // The socket is also held to the adapter (Windows: IP_UNICAST_IF), so that no more
        // specific route (a VPN's) can take the directed broadcast elsewhere.
        route.interfaceIndex = method == PinMethod::directedBroadcast ? adapter.index : 0;
        route.reason =
            QStringLiteral("directed broadcast %1 of %2").arg(directed->toString(), route.adapter);
        return route;
    }
    route.adapter.clear();
    route.reason = QStringLiteral("255.255.255.255: adapter %1 has no subnet broadcast address")
                       .arg(adapter.displayName.isEmpty() ? adapter.name : adapter.displayName);
    return route;
}

} // namespace pc_network
