// Where the setup broadcast's datagrams go: the destination address and, optionally, the
// interface they must leave through. The caller decides; the library only obeys.
#pragma once

#include <QHostAddress>
#include <QString>

namespace wifi_enroll {

struct BroadcastTarget
{
    // 255.255.255.255 unless the caller names the WiFi adapter's subnet broadcast instead.
    QHostAddress address{QHostAddress::Broadcast};
    // 0: the system chooses the interface.
    int interfaceIndex = 0;
    // Why this target, one line for the debug log; outside text (adapter names) may be in it.
    QString reason;

    // Anything but the limited broadcast left to the system's routing.
    bool pinned() const
    {
        return interfaceIndex != 0 || address != QHostAddress(QHostAddress::Broadcast);
    }

    friend bool operator==(const BroadcastTarget&, const BroadcastTarget&) = default;
};

} // namespace wifi_enroll
