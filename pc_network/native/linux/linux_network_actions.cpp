// NetworkManager's view of the WiFi adapter's connection, the ActivateConnection calls that move
// it to an access point and hand it back, and the scan, join and leave of an open network.
#include "native/linux/linux_network_actions.h"

#include "network_manager_bus.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QThread>

namespace pc_network {

namespace {

namespace nm = system_bus::network_manager;

using system_bus::BusCalls;
using system_bus::isError;
using system_bus::objectPaths;

// NetworkManager writes "/" for "no object". Turning it into an empty string, like a failed read
// or a value of another type, leaves callers one test: isEmpty().
QString pathOf(const std::optional<QVariant>& value)
{
    if (!value)
        return {};
    const QString path = value->value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

QString errorOf(const QDBusMessage& reply)
{
    // Only an error message carries an error name and text, so any other reply gets a fixed
    // sentence.
    if (reply.type() != QDBusMessage::ErrorMessage)
        return QStringLiteral("NetworkManager gave no answer");
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("NetworkManager did not answer");
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("NetworkManager is not running");
    // The text of a D-Bus error is optional; its name is then the only thing left to show.
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// Reads the list of paths first, then each access point by itself. A failed list gives an empty
// result, not an error, so callers cannot tell it from silence on the air.
std::vector<HeardAccessPoint> heardBy(const BusCalls& calls, const QString& device)
{
    std::vector<HeardAccessPoint> heard;
    const auto paths =
        calls.property(device, nm::wirelessInterface, QStringLiteral("AccessPoints"));
    for (const QString& path : paths ? objectPaths(*paths) : QList<QString>{}) {
        const auto ap = calls.allProperties(path, nm::accessPointInterface);
        // An access point can vanish between the listing and this read; it is skipped and the
        // others still count.
        if (!ap)
            continue;
        heard.push_back({path, ap->value(QStringLiteral("Ssid")).toByteArray(),
                         int(ap->value(QStringLiteral("Frequency")).toUInt()),
                         int(ap->value(QStringLiteral("Strength")).toUInt())});
    }
    return heard;
}

// An object that is already gone is what leaving it wanted.
bool alreadyGone(const QDBusMessage& reply)
{
    // UnknownObject and UnknownMethod both count, because D-Bus services differ in what they
    // answer for a path that is no longer exported.
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.NetworkManager.ConnectionNotActive")
           || name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
           || name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

using ConnectionSettings = QMap<QString, QVariantMap>;

// An open network that no one keeps: not started by NetworkManager on its own, and with no
// security section, so that no secret can ever be asked for or stored with it.
ConnectionSettings openConnection(const QByteArray& ssid)
{
    ConnectionSettings settings;
    // The id is only a label, so it may be decoded as text. The SSID below stays a byte array: it
    // need not be valid UTF-8, and NetworkManager expects bytes.
    settings[QStringLiteral("connection")] = {
        {QStringLiteral("id"), QString::fromUtf8(ssid)},
        {QStringLiteral("type"), QStringLiteral("802-11-wireless")},
        {QStringLiteral("autoconnect"), false},
    };
    settings[QStringLiteral("802-11-wireless")] = {
        {QStringLiteral("ssid"), ssid},
        {QStringLiteral("mode"), QStringLiteral("infrastructure")},
    };
    return settings;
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
    // The deadline is shared by every call of this reading, since the number of calls grows with
    // the devices and access points. The per-call timeout alone would let a slow service add up to
    // far more.
    const BusCalls calls(m_bus, nm::service, m_callTimeout,
                         BusCalls::Options{.autoStart = false,
                                           .giveUpWhenUnreachable = true,
                                           .deadline = QDeadlineTimer(m_readBound)});
    const QDBusMessage devices =
        calls.callWithFallback(nm::path, nm::managerInterface, QStringLiteral("GetAllDevices"),
                               QStringLiteral("GetDevices"));
    if (isError(devices) || devices.arguments().isEmpty())
        return std::nullopt;

    // The first activated WiFi device settles the answer: if its details turn out incomplete, the
    // result is empty and no second adapter is tried.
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
        wifi.heard = heardBy(calls, device);
        // SSID and frequency come from the list just read, matched by object path. If the active
        // access point is not in it, the SSID stays empty and the check below rejects the reading.
        for (const HeardAccessPoint& each : wifi.heard) {
            if (each.id == wifi.accessPoint) {
                wifi.ssid = each.ssid;
                wifi.frequencyMHz = each.frequencyMHz;
            }
        }
        // Without the settings path there would be nothing to activate again, and activate()
        // refuses an empty one.
        if (wifi.connection.isEmpty() || wifi.ssid.isEmpty())
            return std::nullopt;
        return wifi;
    }
    return std::nullopt;
}

// Same settings object and same device; only the access point changes, so the saved connection
// stays as it is.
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

// An empty error means NetworkManager accepted the request, not that the connection is up: it
// answers before the activation has finished. Both moveTo() and handBack() end here.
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

std::optional<WifiScan> LinuxNetworkActions::scanWifi()
{
    if (!m_bus.isConnected())
        return std::nullopt;
    // The time for the scan is added to the read bound, 5 s + 4 s = 9 s by default, so that
    // waiting for a scan does not use up the time for reading its results.
    const BusCalls calls(m_bus, nm::service, m_callTimeout,
                         BusCalls::Options{.autoStart = false,
                                           .giveUpWhenUnreachable = true,
                                           .deadline = QDeadlineTimer(m_readBound + scanWait)});
    const QDBusMessage devices =
        calls.callWithFallback(nm::path, nm::managerInterface, QStringLiteral("GetAllDevices"),
                               QStringLiteral("GetDevices"));
    if (isError(devices) || devices.arguments().isEmpty())
        return std::nullopt;
    // The adapter in use when there is one, else the first that can scan.
    QString device;
    for (const QString& each : objectPaths(devices.arguments().constFirst())) {
        const auto properties = calls.allProperties(each, nm::deviceInterface);
        if (!properties
            || properties->value(QStringLiteral("DeviceType")).toUInt() != nm::wifiDeviceType)
            continue;
        const bool inUse =
            properties->value(QStringLiteral("State")).toUInt() == nm::deviceActivated;
        // The first WiFi device is kept until one in use replaces it: of idle, idle, active the
        // third is chosen, of idle, idle the first.
        if (device.isEmpty() || inUse)
            device = each;
        if (inUse)
            break;
    }
    if (device.isEmpty())
        return std::nullopt;

    // Must be read before the scan is requested. Read afterwards, it could already hold the new
    // time, and the loop would wait for a change that had come and gone.
    const auto lastScan = calls.property(device, nm::wirelessInterface, QStringLiteral("LastScan"));
    // Refused while a scan runs or just after one: what is heard then is fresh enough.
    const QDBusMessage asked =
        calls.call(device, nm::wirelessInterface, QStringLiteral("RequestScan"), {QVariantMap{}});
    // Without an earlier time there is nothing to compare with, so the current list is read at
    // once.
    if (!isError(asked) && lastScan) {
        const QDeadlineTimer scanned(scanWait);
        // Looks every 200 ms, at most about 20 times in 4 s, and stops early when the time changes
        // or can no longer be read. Running out of time is no failure. The sleep blocks the
        // calling thread.
        while (!scanned.hasExpired()) {
            QThread::msleep(200);
            const auto now =
                calls.property(device, nm::wirelessInterface, QStringLiteral("LastScan"));
            if (!now || now->toLongLong() != lastScan->toLongLong())
                break;
        }
    }
    // An empty list is still a result; nullopt is kept for no bus, no device list or no WiFi
    // adapter.
    return WifiScan{device, heardBy(calls, device)};
}

JoinResult LinuxNetworkActions::joinOpen(const QString& device, const QByteArray& ssid,
                                         const HeardAccessPoint& accessPoint)
{
    if (!m_bus.isConnected())
        return {QStringLiteral("the system bus is not available"), {}};
    if (device.isEmpty() || ssid.isEmpty() || accessPoint.id.isEmpty())
        return {QStringLiteral("no network to join"), {}};
    // QtDBus cannot send this nested map until its type is registered. The static makes that
    // happen once, before the first call that carries the settings.
    static const QMetaType registered = qDBusRegisterMetaType<ConnectionSettings>();
    (void)registered;
    const BusCalls calls(m_bus, nm::service, m_callTimeout);
    const QVariant settings = QVariant::fromValue(openConnection(ssid));
    // Paths are wrapped because the method's signature asks for object paths, and a plain string
    // would not match it.
    const QVariant onDevice = QVariant::fromValue(QDBusObjectPath(device));
    const QVariant through = QVariant::fromValue(QDBusObjectPath(accessPoint.id));
    // In memory only: NetworkManager forgets it once it is no longer active.
    QDBusMessage reply =
        calls.call(nm::path, nm::managerInterface, QStringLiteral("AddAndActivateConnection2"),
                   {settings, onDevice, through,
                    QVariantMap{{QStringLiteral("persist"), QStringLiteral("volatile")}}});
    bool removeWhenDone = false;
    // Only a missing method leads to the older call. Any other error is a real refusal, and trying
    // again would leave a saved connection behind for nothing.
    if (isError(reply) && QDBusError(reply).type() == QDBusError::UnknownMethod) {
        // Older than 1.16: a saved connection, which leave() deletes.
        removeWhenDone = true;
        reply =
            calls.call(nm::path, nm::managerInterface, QStringLiteral("AddAndActivateConnection"),
                       {settings, onDevice, through});
    }
    if (isError(reply))
        return {errorOf(reply), {}};
    // Both methods answer with the settings path first and the active connection second. value()
    // turns a missing argument into an empty path instead of reading past the end.
    const QList<QVariant> answer = reply.arguments();
    TemporaryJoin join{device, answer.value(0).value<QDBusObjectPath>().path(),
                       answer.value(1).value<QDBusObjectPath>().path(), removeWhenDone};
    // The join goes back even with the error, so that leave() can still clean up whichever of the
    // two objects exists.
    if (join.connection.isEmpty() || join.active.isEmpty())
        return {QStringLiteral("NetworkManager gave no connection"), join};
    // No error means the join was started, not that the network is connected yet.
    return {{}, join};
}

ActionResult LinuxNetworkActions::leave(const TemporaryJoin& join)
{
    if (!m_bus.isConnected())
        return {QStringLiteral("the system bus is not available")};
    const BusCalls calls(m_bus, nm::service, m_callTimeout);
    QString error;
    // Each half is skipped when its path is empty, so a partly failed join can be passed in.
    // Deactivation comes first, since a volatile connection may then vanish without a Delete.
    if (!join.active.isEmpty()) {
        const QDBusMessage reply =
            calls.call(nm::path, nm::managerInterface, QStringLiteral("DeactivateConnection"),
                       {QVariant::fromValue(QDBusObjectPath(join.active))});
        if (isError(reply) && !alreadyGone(reply))
            error = errorOf(reply);
    }
    // A volatile connection goes by itself once inactive; one that is still there (or a saved
    // one) is deleted here, which also ends it if the deactivation failed.
    if (!join.connection.isEmpty()) {
        const QDBusMessage reply =
            calls.call(join.connection, nm::connectionInterface, QStringLiteral("Delete"));
        // A failed Delete matters for a saved connection, which would stay behind, or after a
        // failed deactivation. For a volatile one that was deactivated it is ignored. When both
        // calls fail, the first error is the one reported.
        if (isError(reply) && !alreadyGone(reply) && (join.removeWhenDone || !error.isEmpty()))
            error = error.isEmpty() ? errorOf(reply) : error;
    }
    return {error};
}

std::shared_ptr<NetworkActions> systemNetworkActions()
{
    return std::make_shared<LinuxNetworkActions>(QDBusConnection::systemBus());
}

} // namespace pc_network
