// Linux sends each pinned datagram with its interface (IP_PKTINFO through Qt): the socket itself
// is left as it is.
#include "socket_interface.h"

namespace native_platform {

InterfacePin pinOutgoingInterface(std::intptr_t, unsigned long)
{
    return InterfacePin::notNeeded;
}

} // namespace native_platform
