// The PC's network on Linux: NetworkManager for the WiFi link and the VPNs, the kernel for the
// limited broadcast's way out, firewalld for the controller's answer on UDP 18266.
#pragma once

#include "network_source.h"

#include <QDBusConnection>

#include <chrono>

namespace pc_network {

class LinuxNetworkSource final : public NetworkSource
{
public:
    // `bus` is the system bus, or a private one in tests. Each D-Bus call waits at most
    // `callTimeout`; a service that lets one call time out is asked nothing more in that read.
    // The calls of one read together take at most `readBound`, however many devices,
    // connections and firewall services there are: past it, what is left is not asked and
    // stays unknown (WiFi unknown, the firewall "may block").
    explicit LinuxNetworkSource(QDBusConnection bus,
                                std::chrono::milliseconds callTimeout = std::chrono::seconds(2),
                                std::chrono::milliseconds readBound = std::chrono::seconds(3));

    NetworkSnapshot read() override;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_callTimeout;
    std::chrono::milliseconds m_readBound;
};

} // namespace pc_network
