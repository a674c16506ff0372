// Reads the snapshot from the system bus and the kernel.
#include "native/linux/linux_network_source.h"

#include "native/linux/linux_route_lookup.h"
#include "native/linux/netlink_route.h"
#include "route_lookup.h"

#include "firewalld_bus.h"
#include "network_manager_bus.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include <optional>
#include <utility>

namespace pc_network {

namespace {

namespace nm = system_bus::network_manager;
namespace firewalld = system_bus::firewalld;

constexpr int answerPort = 18266;
constexpr std::uint32_t limitedBroadcast = 0xFFFFFFFFu;

using system_bus::BusCalls;
using system_bus::isError;
using system_bus::objectPaths;

// Asking whether a firewall lets the answer in must never be what starts that firewall, a
// service found missing or silent is asked nothing more in this read, and no call goes past
// the read's deadline.
BusCalls serviceCalls(const QDBusConnection& bus, const QString& service,
                      std::chrono::milliseconds timeout, QDeadlineTimer deadline)
{
    return BusCalls(
        bus, service, timeout,
        BusCalls::Options{.autoStart = false, .giveUpWhenUnreachable = true, .deadline = deadline});
}

// WPA3 Personal alone: SAE offered, and neither a pre-shared key nor 802.1X in either flag set.
bool wpa3Only(uint wpaFlags, uint rsnFlags)
{
    const uint offered = wpaFlags | rsnFlags;
    return (offered & nm::ap_security::keyManagementSae) != 0
           && (offered & (nm::ap_security::keyManagementPsk | nm::ap_security::keyManagement8021x))
                  == 0;
}

struct WifiPart
{
    bool known = false;
    std::optional<WifiLink> link;
};

struct WifiDevice
{
    QString path;
    QString interface;
    bool activated = false;
};

WifiPart readWifi(const BusCalls& networkManager)
{
    const QDBusMessage reply = networkManager.callWithFallback(nm::path, nm::managerInterface,
                                                               QStringLiteral("GetAllDevices"),
                                                               QStringLiteral("GetDevices"));
    if (isError(reply) || reply.arguments().isEmpty())
        return {};

    // The connected adapter first; a device whose type could not be read might have been the
    // WiFi adapter, so without one found the answer stays unknown.
    bool everyDeviceRead = true;
    std::optional<WifiDevice> chosen;
    for (const QString& path : objectPaths(reply.arguments().constFirst())) {
        const auto device = networkManager.allProperties(path, nm::deviceInterface);
        if (!device) {
            everyDeviceRead = false;
            continue;
        }
        if (device->value(QStringLiteral("DeviceType")).toUInt() != nm::wifiDeviceType)
            continue;
        const bool activated =
            device->value(QStringLiteral("State")).toUInt() == nm::deviceActivated;
        if (!chosen || (activated && !chosen->activated)) {
            chosen =
                WifiDevice{path, device->value(QStringLiteral("Interface")).toString(), activated};
        }
    }
    if (!chosen)
        return {everyDeviceRead, std::nullopt};

    WifiLink link;
    link.adapter = adapterNamed(chosen->interface)
                       .value_or(Adapter{chosen->interface, chosen->interface, 0, {}});
    link.connected = chosen->activated;
    const auto active = networkManager.property(chosen->path, nm::wirelessInterface,
                                                QStringLiteral("ActiveAccessPoint"));
    const QString accessPoint = active ? active->value<QDBusObjectPath>().path() : QString();
    if (!accessPoint.isEmpty() && accessPoint != QLatin1String("/")) {
        if (const auto ap = networkManager.allProperties(accessPoint, nm::accessPointInterface)) {
            link.ssid = ap->value(QStringLiteral("Ssid")).toByteArray();
            link.frequencyMHz = int(ap->value(QStringLiteral("Frequency")).toUInt());
            link.wpa3Only = wpa3Only(ap->value(QStringLiteral("WpaFlags")).toUInt(),
                                     ap->value(QStringLiteral("RsnFlags")).toUInt());
        }
    }
    return {true, std::move(link)};
}

std::vector<QString> readVpns(const BusCalls& networkManager)
{
    std::vector<QString> vpns;
    const auto active = networkManager.property(nm::path, nm::managerInterface,
                                                QStringLiteral("ActiveConnections"));
    if (!active)
        return vpns;
    for (const QString& path : objectPaths(*active)) {
        const auto connection = networkManager.allProperties(path, nm::activeConnectionInterface);
        if (!connection)
            continue;
        const QString type = connection->value(QStringLiteral("Type")).toString();
        const bool vpn = connection->value(QStringLiteral("Vpn")).toBool()
                         || type == QLatin1String("vpn") || type == QLatin1String("wireguard");
        if (vpn && connection->value(QStringLiteral("State")).toUInt() == nm::connectionActivated)
            vpns.push_back(connection->value(QStringLiteral("Id")).toString());
    }
    return vpns;
}

// firewalld's port lists, a(ss) of port (or "first-last") and protocol.
bool listsAnswerPort(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return false;
    const auto ports = value.value<QDBusArgument>();
    if (ports.currentSignature() != QLatin1String("a(ss)"))
        return false;
    bool listed = false;
    ports.beginArray();
    while (!ports.atEnd()) {
        QString port;
        QString protocol;
        ports.beginStructure();
        ports >> port >> protocol;
        ports.endStructure();
        const QStringList bounds = port.split(QLatin1Char('-'));
        bool firstRead = false;
        bool lastRead = false;
        const int first = bounds.constFirst().trimmed().toInt(&firstRead);
        const int last = bounds.constLast().trimmed().toInt(&lastRead);
        listed = listed
                 || (protocol == QLatin1String("udp") && bounds.size() <= 2 && firstRead && lastRead
                     && first <= answerPort && answerPort <= last);
    }
    ports.endArray();
    return listed;
}

// A zone's or a service's settings (getZoneSettings2, getServiceSettings2).
bool opensAnswerPort(const QVariantMap& settings)
{
    return settings.value(QStringLiteral("protocols")).toStringList().contains(u"udp"_qs)
           || listsAnswerPort(settings.value(QStringLiteral("ports")));
}

std::optional<QVariantMap> settingsReply(const QDBusMessage& reply)
{
    if (isError(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

// The zone that the WiFi interface is in (the default zone when it is in none), and whether it
// lets UDP 18266 in. Whatever cannot be read leaves only "may block".
FirewallVerdict readFirewall(const BusCalls& firewall, const QString& interface)
{
    QString zone;
    if (!interface.isEmpty()) {
        const QDBusMessage reply = firewall.call(firewalld::path, firewalld::zoneInterface,
                                                 QStringLiteral("getZoneOfInterface"), {interface});
        if (isError(reply) || reply.arguments().isEmpty())
            return FirewallVerdict::mayBlock;
        zone = reply.arguments().constFirst().toString();
    }
    if (zone.isEmpty()) {
        const QDBusMessage reply = firewall.call(firewalld::path, firewalld::mainInterface,
                                                 QStringLiteral("getDefaultZone"));
        if (isError(reply) || reply.arguments().isEmpty())
            return FirewallVerdict::mayBlock;
        zone = reply.arguments().constFirst().toString();
    }
    if (zone.isEmpty())
        return FirewallVerdict::mayBlock;

    const auto settings = settingsReply(firewall.call(firewalld::path, firewalld::zoneInterface,
                                                      QStringLiteral("getZoneSettings2"), {zone}));
    if (!settings)
        return FirewallVerdict::mayBlock;
    if (settings->value(QStringLiteral("target")).toString() == QLatin1String("ACCEPT")
        || opensAnswerPort(*settings)) {
        return FirewallVerdict::open;
    }
    const QStringList services = settings->value(QStringLiteral("services")).toStringList();
    for (const QString& service : services) {
        const auto serviceSettings =
            settingsReply(firewall.call(firewalld::path, firewalld::mainInterface,
                                        QStringLiteral("getServiceSettings2"), {service}));
        if (!serviceSettings)
            return FirewallVerdict::mayBlock;
        if (opensAnswerPort(*serviceSettings))
            return FirewallVerdict::open;
    }
    // A rich rule may let the port in; their language is not read here, so such a zone is never
    // called closed.
    if (!settings->value(QStringLiteral("rules_str")).toStringList().isEmpty())
        return FirewallVerdict::mayBlock;
    return FirewallVerdict::closed;
}

} // namespace

LinuxNetworkSource::LinuxNetworkSource(QDBusConnection bus, std::chrono::milliseconds callTimeout,
                                       std::chrono::milliseconds readBound)
    : m_bus(std::move(bus)), m_callTimeout(callTimeout), m_readBound(readBound)
{}

NetworkSnapshot LinuxNetworkSource::read()
{
    NetworkSnapshot snapshot;
    snapshot.wifiKnown = false;
    // Without firewalld the rules are out of an unprivileged process's sight (nftables,
    // iptables, ufw), so a firewall may be there.
    snapshot.firewall = FirewallVerdict::mayBlock;
    const bool busUp = m_bus.isConnected();
    if (busUp) {
        // A screen waits for this read; a slow service must not hold it for a call per device.
        const QDeadlineTimer deadline(m_readBound);
        const BusCalls networkManager = serviceCalls(m_bus, nm::service, m_callTimeout, deadline);
        WifiPart wifi = readWifi(networkManager);
        snapshot.wifiKnown = wifi.known;
        snapshot.wifi = std::move(wifi.link);
        snapshot.vpns = readVpns(networkManager);

        const BusCalls firewall = serviceCalls(m_bus, firewalld::service, m_callTimeout, deadline);
        snapshot.firewall =
            readFirewall(firewall, snapshot.wifi ? snapshot.wifi->adapter.name : QString());
    }

    const netlink::RouteAnswer route = netlink::routeTowards(limitedBroadcast);
    if (route.status == netlink::RouteAnswer::Status::found)
        snapshot.limitedBroadcastAdapter = adapterWithIndex(route.interfaceIndex);

    if (!busUp && route.status == netlink::RouteAnswer::Status::failed)
        return {};
    snapshot.read = true;
    return snapshot;
}

std::unique_ptr<NetworkSource> systemNetworkSource()
{
    return std::make_unique<LinuxNetworkSource>(QDBusConnection::systemBus());
}

} // namespace pc_network
