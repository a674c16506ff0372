// The adapter's router on Windows: the next hop of its interface's default route, through the
// Qt-free reader.
#include "default_route_windows.h"
#include "new_devices.h"

#include <exception>

namespace pc_network {

std::optional<std::uint32_t> routerOn(const Adapter& adapter)
{
    if (adapter.index <= 0)
        return std::nullopt;
    // Only an allocation can fail here; then no router is known, as on a platform that cannot
    // say, and the record alone keeps it from being offered.
    try {
        return win32::defaultGatewayOn(static_cast<unsigned long>(adapter.index));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace pc_network
