// Where a snapshot of the PC's network comes from: the system's own services on each platform,
// a fake in tests.
#pragma once

#include "network_snapshot.h"

#include <memory>

namespace pc_network {

class NetworkSource
{
public:
    virtual ~NetworkSource() = default;
    // Blocks for a few calls to the system's services; run it off the UI thread. Never throws:
    // what cannot be read stays unknown.
    virtual NetworkSnapshot read() = 0;
};

// This platform's source: NetworkManager, netlink and firewalld on Linux; the WLAN API, IP
// Helper, the Network List Manager and the firewall's rules on Windows.
std::unique_ptr<NetworkSource> systemNetworkSource();

} // namespace pc_network
