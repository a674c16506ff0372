// Platforms without a source of their own: nothing is known, so nothing is claimed.
#include "network_source.h"
#include "route_lookup.h"

namespace pc_network {

namespace {

class NoPlatformSource final : public NetworkSource
{
public:
    NetworkSnapshot read() override { return {}; }
};

} // namespace

std::unique_ptr<NetworkSource> systemNetworkSource()
{
    return std::make_unique<NoPlatformSource>();
}

std::optional<Adapter> adapterTowards(std::uint32_t)
{
    return std::nullopt;
}

std::optional<Adapter> adapterNamed(const QString&)
{
    return std::nullopt;
}

std::vector<Adapter> allAdapters()
{
    return {};
}

KernelView kernelViewTowards(std::uint32_t)
{
    return {};
}

} // namespace pc_network
