// The outgoing interface of a Windows UDP socket. Windows sends the limited broadcast through
// one preferred interface and takes no interface with a datagram's own control data for it; a
// socket option is the one way to hold the broadcast to an adapter without binding the socket
// to that adapter's address (which would stop it hearing answers sent to 0.0.0.0's port).
#include "socket_interface.h"

// The socket headers go first: windows.h would bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace native_platform {

InterfacePin pinOutgoingInterface(std::intptr_t socket, unsigned long interfaceIndex)
{
    // Qt's -1 for a socket it has not made, which is also INVALID_SOCKET.
    if (socket < 0)
        return InterfacePin::failed;
    // For IPv4 Windows takes the index in network byte order (IPv6's option takes host order).
    const DWORD value = htonl(interfaceIndex);
    if (setsockopt(SOCKET(socket), IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&value),
                   sizeof value)
        != 0)
        return InterfacePin::failed;
    return InterfacePin::pinned;
}

} // namespace native_platform
