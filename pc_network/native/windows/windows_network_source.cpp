// The snapshot and the route lookups on Windows: the Qt-free probe's answers in the module's own
// types.
#include "adapter_link.h"
#include "network_source.h"
#include "route_lookup.h"
#include "windows_network_probe.h"

#include <exception>
#include <memory>

namespace pc_network {

namespace {

Adapter adapterFrom(const win32::AdapterInfo& info)
{
    Adapter adapter;
    adapter.name = QString::fromLatin1(info.name.data(), qsizetype(info.name.size()));
    adapter.displayName = QString::fromStdWString(info.friendlyName);
    adapter.index = int(info.index);
    for (const win32::AdapterAddress& address : info.ipv4)
        adapter.ipv4.push_back({address.address, address.prefixLength});
    adapter.link = windowsLinkType({info.type, QString::fromStdWString(info.description)});
    adapter.up = info.up;
    return adapter;
}

std::vector<Adapter> adaptersFrom(const std::vector<win32::AdapterInfo>& infos)
{
    std::vector<Adapter> adapters;
    adapters.reserve(infos.size());
    for (const win32::AdapterInfo& info : infos)
        adapters.push_back(adapterFrom(info));
    return adapters;
}

NetworkProfile profileFrom(win32::Category category)
{
    switch (category) {
    case win32::Category::publicNetwork: return NetworkProfile::publicNetwork;
    case win32::Category::privateNetwork: return NetworkProfile::privateNetwork;
    case win32::Category::domainNetwork: return NetworkProfile::domainNetwork;
    case win32::Category::unknown: break;
    }
    return NetworkProfile::unknown;
}

FirewallVerdict verdictFrom(win32::PortVerdict verdict)
{
    switch (verdict) {
    case win32::PortVerdict::open: return FirewallVerdict::open;
    case win32::PortVerdict::closed: return FirewallVerdict::closed;
    case win32::PortVerdict::unknown: break;
    }
    return FirewallVerdict::unknown;
}

NetworkSnapshot snapshotFrom(const win32::ProbeResult& result)
{
    NetworkSnapshot snapshot;
    if (!result.read)
        return snapshot;
    if (result.wifi) {
        WifiLink wifi;
        wifi.adapter = adapterFrom(result.wifi->adapter);
        wifi.connected = result.wifi->connected;
        wifi.ssid = QByteArray(result.wifi->ssid.data(), qsizetype(result.wifi->ssid.size()));
        wifi.frequencyMHz = result.wifi->frequencyMHz;
        wifi.wpa3Only = result.wifi->wpa3Only;
        snapshot.wifi = wifi;
    }
    if (result.limitedBroadcastAdapter)
        snapshot.limitedBroadcastAdapter = adapterFrom(*result.limitedBroadcastAdapter);
    for (const std::wstring& vpn : result.vpns)
        snapshot.vpns.push_back(QString::fromStdWString(vpn));
    snapshot.profile = profileFrom(result.category);
    snapshot.firewall = verdictFrom(result.firewall);
    snapshot.read = true;
    return snapshot;
}

class WindowsNetworkSource final : public NetworkSource
{
public:
    NetworkSnapshot read() override
    {
        // Only an allocation can fail here; then nothing is claimed.
        try {
            win32::ProbeServices services;
            services.categories = win32::networkListManagerReader();
            services.firewall = win32::firewallPolicyReader();
            return snapshotFrom(win32::probeNetwork(services));
        } catch (const std::exception&) {
            return {};
        }
    }
};

} // namespace

std::unique_ptr<NetworkSource> systemNetworkSource()
{
    return std::make_unique<WindowsNetworkSource>();
}

std::optional<Adapter> adapterTowards(std::uint32_t address)
{
    const auto index = win32::bestInterfaceTowards(address);
    if (!index)
        return std::nullopt;
    for (const win32::AdapterInfo& adapter : win32::listAdapters()) {
        if (adapter.index == *index)
            return adapterFrom(adapter);
    }
    return std::nullopt;
}

std::vector<Adapter> allAdapters()
{
    return adaptersFrom(win32::listAdapters());
}

KernelView kernelViewTowards(std::uint32_t address)
{
    KernelView view;
    const std::vector<win32::AdapterInfo> infos = win32::listAdapters();
    view.adapters = adaptersFrom(infos);
    if (const auto index = win32::bestInterfaceTowards(address)) {
        for (const Adapter& adapter : view.adapters) {
            if (adapter.index == int(*index))
                view.routeAdapter = adapter;
        }
    }
    return view;
}

std::optional<Adapter> adapterNamed(const QString& name)
{
    const auto adapter = win32::adapterNamed(win32::listAdapters(), name.toStdWString());
    return adapter ? std::optional<Adapter>(adapterFrom(*adapter)) : std::nullopt;
}

} // namespace pc_network
