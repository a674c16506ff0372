// The band move on Linux: NetworkManager's ActivateConnection with the active connection's own
// settings object, so that no saved connection is ever edited.
#pragma once

#include "network_actions.h"

#include <QDBusConnection>

#include <chrono>

namespace pc_network {

class LinuxNetworkActions final : public NetworkActions
{
public:
    // `bus` is the system bus, or a private one in tests. Each D-Bus call waits at most
    // `callTimeout`; one reading of the connection takes at most `readBound` in all.
    explicit LinuxNetworkActions(QDBusConnection bus,
                                 std::chrono::milliseconds callTimeout = std::chrono::seconds(3),
                                 std::chrono::milliseconds readBound = std::chrono::seconds(5));

    std::optional<WifiConnection> wifiConnection() override;
    ActionResult moveTo(const WifiConnection& connection,
                        const HeardAccessPoint& accessPoint) override;
    ActionResult handBack(const HandBack& handBack) override;

private:
    ActionResult activate(const QString& connection, const QString& device,
                          const QString& specificObject);

    QDBusConnection m_bus;
    std::chrono::milliseconds m_callTimeout;
    std::chrono::milliseconds m_readBound;
};

} // namespace pc_network
