// NetworkManager's view of the WiFi adapter's connection, and the ActivateConnection calls that
// move it to an access point and hand it back.
#include "native/linux/linux_network_actions.h"

#include "network_manager_bus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>

namespace pc_network {

namespace {

namespace nm = system_bus::network_manager;

using system_bus::BusCalls;
using system_bus::isError;
using system_bus::objectPaths;

QString pathOf(const std::optional<QVariant>& value)
{
    if (!value)
        return {};
    const QString path = value->value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

QString errorOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return QStringLiteral("NetworkManager gave no answer");
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("NetworkManager did not answer");
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("NetworkManager is not running");
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

LinuxNetworkActions::LinuxNetworkActions(QDBusConnection bus, std::chrono::milliseconds callTimeout,
                                         std::chrono::milliseconds readBound)
    : m_bus(std::move(bus)), m_callTimeout(callTimeout), m_readBound(readBound)
{}

std::optional<WifiConnection> LinuxNetworkActions::wifiConnection()
{
    if (!m_bus.isConnected())
        return std::nullopt;
    const BusCalls calls(m_bus, nm::service, m_callTimeout,
                         BusCalls::Options{.autoStart = false,
                                           .giveUpWhenUnreachable = true,
                                           .deadline = QDeadlineTimer(m_readBound)});
    const QDBusMessage devices =
        calls.callWithFallback(nm::path, nm::managerInterface, QStringLiteral("GetAllDevices"),
                               QStringLiteral("GetDevices"));
    if (isError(devices) || devices.arguments().isEmpty())
        return std::nullopt;

    for (const QString& device : objectPaths(devices.arguments().constFirst())) {
        const auto properties = calls.allProperties(device, nm::deviceInterface);
        if (!properties
            || properties->value(QStringLiteral("DeviceType")).toUInt() != nm::wifiDeviceType
            || properties->value(QStringLiteral("State")).toUInt() != nm::deviceActivated)
            continue;
        const QString active =
            properties->value(QStringLiteral("ActiveConnection")).value<QDBusObjectPath>().path();
        if (active.isEmpty() || active == QLatin1String("/"))
            continue;

        WifiConnection wifi;
        wifi.device = device;
        // The settings object as NetworkManager keeps it: activated again, never edited.
        wifi.connection = pathOf(
            calls.property(active, nm::activeConnectionInterface, QStringLiteral("Connection")));
        wifi.accessPoint = pathOf(
            calls.property(device, nm::wirelessInterface, QStringLiteral("ActiveAccessPoint")));
        const auto heard =
            calls.property(device, nm::wirelessInterface, QStringLiteral("AccessPoints"));
        for (const QString& path : heard ? objectPaths(*heard) : QList<QString>{}) {
            const auto ap = calls.allProperties(path, nm::accessPointInterface);
            if (!ap)
                continue;
            HeardAccessPoint each{path, ap->value(QStringLiteral("Ssid")).toByteArray(),
                                  int(ap->value(QStringLiteral("Frequency")).toUInt()),
                                  int(ap->value(QStringLiteral("Strength")).toUInt())};
            if (path == wifi.accessPoint) {
                wifi.ssid = each.ssid;
                wifi.frequencyMHz = each.frequencyMHz;
            }
            wifi.heard.push_back(std::move(each));
        }
        if (wifi.connection.isEmpty() || wifi.ssid.isEmpty())
            return std::nullopt;
        return wifi;
    }
    return std::nullopt;
}

ActionResult LinuxNetworkActions::moveTo(const WifiConnection& connection,
                                         const HeardAccessPoint& accessPoint)
{
    return activate(connection.connection, connection.device, accessPoint.id);
}

ActionResult LinuxNetworkActions::handBack(const HandBack& handBack)
{
    // "/" lets NetworkManager pick the access point, as it does on its own.
    return activate(handBack.connection, handBack.device, QStringLiteral("/"));
}

ActionResult LinuxNetworkActions::activate(const QString& connection, const QString& device,
                                           const QString& specificObject)
{
    if (!m_bus.isConnected())
        return {QStringLiteral("the system bus is not available")};
    // An empty path cannot even be sent.
    if (connection.isEmpty() || device.isEmpty() || specificObject.isEmpty())
        return {QStringLiteral("no connection to activate")};
    const BusCalls calls(m_bus, nm::service, m_callTimeout);
    const QDBusMessage reply =
        calls.call(nm::path, nm::managerInterface, QStringLiteral("ActivateConnection"),
                   {QVariant::fromValue(QDBusObjectPath(connection)),
                    QVariant::fromValue(QDBusObjectPath(device)),
                    QVariant::fromValue(QDBusObjectPath(specificObject))});
    if (isError(reply))
        return {errorOf(reply)};
    return {};
}

std::shared_ptr<NetworkActions> systemNetworkActions()
{
    return std::make_shared<LinuxNetworkActions>(QDBusConnection::systemBus());
}

} // namespace pc_network
