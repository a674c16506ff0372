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
                           .arg(route.adapter)
                           .arg(adapter.index);
        return route;
    }
    if (const auto directed = directedBroadcast(adapter)) {
        route.destination = *directed;
        route.reason =
            QStringLiteral("directed broadcast %1 of %2").arg(directed->toString(), route.adapter);
        return route;
    }
    route.adapter.clear();
    route.reason = QStringLiteral("255.255.255.255: adapter %1 has no subnet broadcast address")
                       .arg(adapter.displayName.isEmpty() ? adapter.name : adapter.displayName);
    return route;
}

BroadcastRoute chooseBroadcastRoute(const NetworkSnapshot& snapshot, PinMethod method)
{
    BroadcastRoute route;
    route.destination = BroadcastRoute::limitedBroadcast();
    if (!snapshot.wifi || !snapshot.wifi->connected) {
        route.reason = QStringLiteral("255.255.255.255: no connected WiFi adapter");
        return route;
    }
    if (!snapshot.limitedBroadcastAdapter) {
        // Without any route the limited broadcast cannot leave at all (a WiFi network without
        // a gateway): naming the WiFi adapter still sends it there.
        if (snapshot.wifi->adapter.index == 0 && snapshot.wifi->adapter.ipv4.empty()) {
            route.reason = QStringLiteral("255.255.255.255: the system names no adapter for it");
            return route;
        }
        BroadcastRoute pinned = routeThroughAdapter(snapshot.wifi->adapter, method);
        pinned.reason += QStringLiteral(", because the system has no route for 255.255.255.255");
        return pinned;
    }
    if (wifiCarriesLimitedBroadcast(snapshot)) {
        route.reason = QStringLiteral("255.255.255.255: the WiFi adapter carries it");
        return route;
    }
    BroadcastRoute pinned = routeThroughAdapter(snapshot.wifi->adapter, method);
    const Adapter& other = *snapshot.limitedBroadcastAdapter;
    pinned.reason += QStringLiteral(", because 255.255.255.255 would leave through %1")
                         .arg(other.displayName.isEmpty() ? other.name : other.displayName);
    return pinned;
}

} // namespace pc_network
