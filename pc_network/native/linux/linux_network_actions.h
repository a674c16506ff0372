// The PC's network changes on Linux, over NetworkManager: the band move (ActivateConnection with
// the active connection's own settings object, so that no saved connection is ever edited) and
// the join of an open network with a connection that NetworkManager holds in memory only.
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

    std::optional<WifiScan> scanWifi() override;
    JoinResult joinOpen(const QString& device, const QByteArray& ssid,
                        const HeardAccessPoint& accessPoint) override;
    ActionResult leave(const TemporaryJoin& join) override;

    // How long a scan may take to bring fresh results before what is heard is read anyway.
    static constexpr std::chrono::milliseconds scanWait{std::chrono::seconds(4)};

private:
    ActionResult activate(const QString& connection, const QString& device,
                          const QString& specificObject);

    QDBusConnection m_bus;
    std::chrono::milliseconds m_callTimeout;
    std::chrono::milliseconds m_readBound;
};

} // namespace pc_network
