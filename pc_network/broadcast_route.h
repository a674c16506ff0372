// Which way the setup broadcast leaves this PC. The controller only hears datagrams sent on the
// WiFi network; when the limited broadcast would leave through another adapter (Ethernet, a VPN,
// a virtual adapter), each datagram is pinned to the WiFi adapter instead.
#pragma once

#include "network_snapshot.h"

#include <QHostAddress>
#include <QString>

#include <optional>

namespace pc_network {

enum class PinMethod {
    // Keep 255.255.255.255 and name the outgoing interface with each datagram (IP_PKTINFO on
    // Linux: no privileges needed, and the destination stays the one the encoding names).
    interfaceIndex,
    // Send to the WiFi adapter's subnet-directed broadcast address, which only that adapter's
    // on-link route reaches (Windows sends the limited broadcast through one preferred
    // interface and gives no per-datagram choice for it).
    directedBroadcast,
};

// This platform's method.
PinMethod platformPinMethod();

struct BroadcastRoute
{
    QHostAddress destination; // 255.255.255.255 unless pinned by a directed broadcast
    int interfaceIndex = 0; // 0: the system chooses
    QString adapter; // the adapter chosen, for the log; empty when not pinned
    QString reason; // one line for the debug log

    bool pinned() const { return interfaceIndex != 0 || destination != limitedBroadcast(); }
    static QHostAddress limitedBroadcast();
};

// The directed broadcast of the adapter's primary address; absent for /31 and /32 (no broadcast
// address) and for an adapter without an IPv4 address.
std::optional<QHostAddress> directedBroadcast(const Adapter& adapter);

// The route through that adapter; not pinned when this platform cannot name it (no interface
// index on Linux; no subnet broadcast address on Windows).
BroadcastRoute routeThroughAdapter(const Adapter& adapter, PinMethod method);

} // namespace pc_network
