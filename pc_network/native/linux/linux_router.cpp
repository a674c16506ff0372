// The adapter's router on Linux: the kernel's own route towards an address off every local
// network, held to that adapter, names it.
#include "native/linux/netlink_route.h"
#include "new_devices.h"
#include "route_lookup.h"

namespace pc_network {

std::optional<std::uint32_t> routerOn(const Adapter& adapter)
{
    return netlink::gatewayTowards(defaultRouteProbe, adapter.index);
}

} // namespace pc_network
