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
    explicit LinuxNetworkSource(QDBusConnection bus,
                                std::chrono::milliseconds callTimeout = std::chrono::seconds(2));

    NetworkSnapshot read() override;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_callTimeout;
};

} // namespace pc_network
