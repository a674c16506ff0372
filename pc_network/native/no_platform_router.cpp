// Platforms that cannot name the adapter's router yet: none is known, so only the record
// keeps it from being offered (it is in the neighbour table from the start).
#include "new_devices.h"

namespace pc_network {

std::optional<std::uint32_t> routerOn(const Adapter&)
{
    return std::nullopt;
}

} // namespace pc_network
