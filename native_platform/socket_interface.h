// Holds a UDP socket's outgoing datagrams, broadcasts included, to one network interface, so
// that no route (a VPN's, say) can take them past it. Plain C++ without Qt, so that it
// cross-builds and is tested under wine.
#pragma once

#include <cstdint>

namespace native_platform {

enum class InterfacePin {
    pinned,
    // This platform names the interface with each datagram instead (IP_PKTINFO on Linux).
    notNeeded,
    failed,
};

// Windows: IP_UNICAST_IF on the socket (`socket` is its SOCKET), which holds for the limited and
// the subnet-directed broadcast alike; the socket stays bound where it is, so it still hears
// what comes to its port on every adapter. Index 0 lets the system choose again. Elsewhere:
// notNeeded.
InterfacePin pinOutgoingInterface(std::intptr_t socket, unsigned long interfaceIndex);

} // namespace native_platform
