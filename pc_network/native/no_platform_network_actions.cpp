// Where the app cannot move the WiFi adapter (the Windows part is still to come): nothing is
// offered.
#include "network_actions.h"

namespace pc_network {

std::shared_ptr<NetworkActions> systemNetworkActions()
{
    return nullptr;
}

} // namespace pc_network
