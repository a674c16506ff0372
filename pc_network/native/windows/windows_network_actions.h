// The band move and the join of the controller's network on Windows: WlanConnect with the
// current profile and one access point, or with a temporary profile, so that no saved profile is
// ever edited.
#pragma once

#include "network_actions.h"

#include <chrono>

namespace pc_network {

class WindowsNetworkActions final : public NetworkActions
{
public:
    // Each WLAN call (or the few calls of one step) waits at most `callDeadline`; a scan waits
    // up to `scanWait` more for the adapter to finish.
    explicit WindowsNetworkActions(std::chrono::milliseconds callDeadline = std::chrono::seconds(3),
                                   std::chrono::milliseconds scanWait = std::chrono::seconds(4));

    std::optional<WifiConnection> wifiConnection() override;
    ActionResult moveTo(const WifiConnection& connection,
                        const HeardAccessPoint& accessPoint) override;
    ActionResult handBack(const HandBack& handBack) override;
    std::optional<WifiScan> scanWifi() override;
    JoinResult joinOpen(const QString& device, const QByteArray& ssid,
                        const HeardAccessPoint& accessPoint) override;
    ActionResult leave(const TemporaryJoin& join) override;

private:
    std::chrono::milliseconds m_callDeadline;
    std::chrono::milliseconds m_scanWait;
};

} // namespace pc_network
