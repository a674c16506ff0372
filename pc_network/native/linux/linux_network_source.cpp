// Reads the snapshot from the system bus and the kernel. Calls go out without auto-start: asking
// whether a firewall lets the answer in must never be what starts that firewall.
#include "native/linux/linux_network_source.h"

#include "native/linux/linux_route_lookup.h"
#include "native/linux/netlink_route.h"
#include "route_lookup.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <optional>
#include <utility>

namespace pc_network {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

namespace nm {
const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString accessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString activeInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");

constexpr uint wifiDeviceType = 2; // NM_DEVICE_TYPE_WIFI
constexpr uint deviceActivated = 100; // NM_DEVICE_STATE_ACTIVATED
constexpr uint connectionActivated = 2; // NM_ACTIVE_CONNECTION_STATE_ACTIVATED

// NM80211ApSecurityFlags: the key management an access point offers.
constexpr uint keyManagementPsk = 0x100;
constexpr uint keyManagement8021x = 0x200;
constexpr uint keyManagementSae = 0x400;
} // namespace nm

namespace firewalld {
const QString service = QStringLiteral("org.fedoraproject.FirewallD1");
const QString path = QStringLiteral("/org/fedoraproject/FirewallD1");
const QString mainInterface = QStringLiteral("org.fedoraproject.FirewallD1");
const QString zoneInterface = QStringLiteral("org.fedoraproject.FirewallD1.zone");
} // namespace firewalld

constexpr int answerPort = 18266;
constexpr std::uint32_t limitedBroadcast = 0xFFFFFFFFu;

bool isError(const QDBusMessage& reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

// The service is not on the bus, or did not answer in time.
bool unreachable(const QDBusMessage& reply)
{
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer: return true;
    default:
        // Without auto-start, a name that nobody owns answers with this one.
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

// One service on the bus. Once it is found missing or lets a call time out, it is asked nothing
// more: each further call would only cost the same wait again.
class Service
{
public:
    Service(const QDBusConnection& bus, const QString& name, int timeoutMs)
        : m_bus(bus), m_name(name), m_timeoutMs(timeoutMs)
    {}

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_name, path, interface, method);
        if (m_givenUp)
            return message.createErrorReply(QDBusError::ServiceUnknown, QString());
        message.setArguments(arguments);
        message.setAutoStartService(false);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, m_timeoutMs);
        if (isError(reply) && unreachable(reply))
            m_givenUp = true;
        return reply;
    }

    std::optional<QVariant> property(const QString& path, const QString& interface,
                                     const QString& name)
    {
        const QDBusMessage reply =
            call(path, propertiesInterface, QStringLiteral("Get"), {interface, name});
        if (isError(reply) || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    std::optional<QVariantMap> properties(const QString& path, const QString& interface)
    {
        const QDBusMessage reply =
            call(path, propertiesInterface, QStringLiteral("GetAll"), {interface});
        if (isError(reply) || reply.arguments().isEmpty())
            return std::nullopt;
        return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }

private:
    QDBusConnection m_bus;
    QString m_name;
    int m_timeoutMs;
    bool m_givenUp = false;
};

QList<QString> objectPaths(const QVariant& value)
{
    QList<QString> paths;
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(value);
    for (const QDBusObjectPath& object : objects)
        paths.append(object.path());
    return paths;
}

// WPA3 Personal alone: SAE offered, and neither a pre-shared key nor 802.1X in either flag set.
bool wpa3Only(uint wpaFlags, uint rsnFlags)
{
    const uint offered = wpaFlags | rsnFlags;
    return (offered & nm::keyManagementSae) != 0
           && (offered & (nm::keyManagementPsk | nm::keyManagement8021x)) == 0;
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

WifiPart readWifi(Service& networkManager)
{
    QDBusMessage reply =
        networkManager.call(nm::path, nm::managerInterface, QStringLiteral("GetAllDevices"));
    if (isError(reply) && QDBusError(reply).type() == QDBusError::UnknownMethod)
        reply = networkManager.call(nm::path, nm::managerInterface, QStringLiteral("GetDevices"));
    if (isError(reply) || reply.arguments().isEmpty())
        return {};

    // The connected adapter first; a device whose type could not be read might have been the
    // WiFi adapter, so without one found the answer stays unknown.
    bool everyDeviceRead = true;
    std::optional<WifiDevice> chosen;
    for (const QString& path : objectPaths(reply.arguments().constFirst())) {
        const auto device = networkManager.properties(path, nm::deviceInterface);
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
        if (const auto ap = networkManager.properties(accessPoint, nm::accessPointInterface)) {
            link.ssid = ap->value(QStringLiteral("Ssid")).toByteArray();
            link.frequencyMHz = int(ap->value(QStringLiteral("Frequency")).toUInt());
            link.wpa3Only = wpa3Only(ap->value(QStringLiteral("WpaFlags")).toUInt(),
                                     ap->value(QStringLiteral("RsnFlags")).toUInt());
        }
    }
    return {true, std::move(link)};
}

std::vector<QString> readVpns(Service& networkManager)
{
    std::vector<QString> vpns;
    const auto active = networkManager.property(nm::path, nm::managerInterface,
                                                QStringLiteral("ActiveConnections"));
    if (!active)
        return vpns;
    for (const QString& path : objectPaths(*active)) {
        const auto connection = networkManager.properties(path, nm::activeInterface);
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
FirewallVerdict readFirewall(Service& firewall, const QString& interface)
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

LinuxNetworkSource::LinuxNetworkSource(QDBusConnection bus, std::chrono::milliseconds callTimeout)
    : m_bus(std::move(bus)), m_callTimeout(callTimeout)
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
        const int timeoutMs = int(m_callTimeout.count());
        Service networkManager(m_bus, nm::service, timeoutMs);
        WifiPart wifi = readWifi(networkManager);
        snapshot.wifiKnown = wifi.known;
        snapshot.wifi = std::move(wifi.link);
        snapshot.vpns = readVpns(networkManager);

        Service firewall(m_bus, firewalld::service, timeoutMs);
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
