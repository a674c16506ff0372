// Where the app cannot change the PC's WiFi connection (neither Linux nor Windows): nothing is
// offered.
#include "network_actions.h"

namespace pc_network {

std::shared_ptr<NetworkActions> systemNetworkActions()
{
    return nullptr;
}

} // namespace pc_network
