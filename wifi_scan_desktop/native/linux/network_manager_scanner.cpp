// The D-Bus side of the NetworkManager scanner: requests a fresh scan on every wireless device,
// waits for it to finish (or not), then reads the access points and the saved connections.
#include "native/linux/network_manager_scanner.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include "native/linux/network_manager_mapping.h"

namespace wifi_scan_desktop {

namespace {

const QString networkManagerService = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString connectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString accessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr uint wifiDeviceType = 2;

using ConnectionSettings = QMap<QString, QVariantMap>;

bool isError(const QDBusMessage& reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

class Calls
{
public:
    Calls(const QDBusConnection& bus, std::chrono::milliseconds timeout)
        : m_bus(bus), m_timeoutMs(int(timeout.count()))
    {}

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(networkManagerService, path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, m_timeoutMs);
    }

    std::optional<QVariant> property(const QString& path, const QString& interface,
                                     const QString& name) const
    {
        const QDBusMessage reply =
            call(path, propertiesInterface, QStringLiteral("Get"), {interface, name});
        if (isError(reply) || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    std::optional<QVariantMap> allProperties(const QString& path, const QString& interface) const
    {
        const QDBusMessage reply =
            call(path, propertiesInterface, QStringLiteral("GetAll"), {interface});
        if (isError(reply) || reply.arguments().isEmpty())
            return std::nullopt;
        return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }

    const QDBusConnection& connection() const { return m_bus; }

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};

QList<QString> objectPaths(const QDBusMessage& reply)
{
    QList<QString> paths;
    if (reply.arguments().isEmpty())
        return paths;
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    for (const QDBusObjectPath& object : objects)
        paths.append(object.path());
    return paths;
}

// Calls `method`, or `fallback` on an older NetworkManager that does not know it.
QDBusMessage callWithFallback(const Calls& calls, const QString& path, const QString& interface,
                              const QString& method, const QString& fallback)
{
    QDBusMessage reply = calls.call(path, interface, method);
    if (isError(reply) && reply.errorName() == QDBusError::errorString(QDBusError::UnknownMethod))
        reply = calls.call(path, interface, fallback);
    return reply;
}

QList<QString> wifiDevices(const Calls& calls)
{
    const QDBusMessage reply =
        callWithFallback(calls, managerPath, managerInterface, QStringLiteral("GetAllDevices"),
                         QStringLiteral("GetDevices"));
    if (isError(reply))
        throw NativeScanError(unreachableMessage(QDBusError(reply)).toStdString());

    QList<QString> devices;
    for (const QString& device : objectPaths(reply)) {
        const auto type = calls.property(device, deviceInterface, QStringLiteral("DeviceType"));
        if (type && type->toUInt() == wifiDeviceType)
            devices.append(device);
    }
    return devices;
}

} // namespace

// Watches one device for the end of the scan it was asked for: NetworkManager sets LastScan
// when a scan completes.
class ScanWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ScanWatcher(qlonglong lastScanBefore) : m_lastScanBefore(lastScanBefore) {}

    bool finished() const { return m_finished; }

signals:
    void finishedChanged();

public slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList&)
    {
        const auto lastScan = changed.constFind(QStringLiteral("LastScan"));
        if (interface != wirelessInterface || lastScan == changed.constEnd() || m_finished)
            return;
        if (lastScan->toLongLong() != m_lastScanBefore) {
            m_finished = true;
            emit finishedChanged();
        }
    }

private:
    qlonglong m_lastScanBefore;
    bool m_finished = false;
};

namespace {

const char* const propertiesChangedSlot =
    SLOT(onPropertiesChanged(QString, QVariantMap, QStringList));

// Asks every device for a fresh scan and waits until each has finished or the time is up.
// A refused request (NetworkManager limits how often scans may be requested, and policy may
// forbid them) is no failure: that device's networks are then the ones already known.
void requestScans(const Calls& calls, const QList<QString>& devices,
                  std::chrono::milliseconds timeout)
{
    QDBusConnection bus = calls.connection();
    std::vector<std::pair<QString, std::unique_ptr<ScanWatcher>>> watchers;
    for (const QString& device : devices) {
        const auto lastScan = calls.property(device, wirelessInterface, QStringLiteral("LastScan"));
        auto watcher = std::make_unique<ScanWatcher>(lastScan ? lastScan->toLongLong() : 0);
        // Connected before the request, so that a quick scan's signal is not missed.
        const bool watching = lastScan
                              && bus.connect(networkManagerService, device, propertiesInterface,
                                             QStringLiteral("PropertiesChanged"), watcher.get(),
                                             propertiesChangedSlot);
        const QDBusMessage reply =
            calls.call(device, wirelessInterface, QStringLiteral("RequestScan"),
                       {QVariant::fromValue(QVariantMap())});
        if (watching && !isError(reply)) {
            watchers.emplace_back(device, std::move(watcher));
        } else if (watching) {
            bus.disconnect(networkManagerService, device, propertiesInterface,
                           QStringLiteral("PropertiesChanged"), watcher.get(),
                           propertiesChangedSlot);
        }
    }
    if (watchers.empty())
        return;

    QEventLoop loop;
    const auto allFinished = [&watchers] {
        return std::all_of(watchers.begin(), watchers.end(),
                           [](const auto& entry) { return entry.second->finished(); });
    };
    for (const auto& entry : watchers) {
        QObject::connect(entry.second.get(), &ScanWatcher::finishedChanged, &loop,
                         [&loop, &allFinished] {
                             if (allFinished())
                                 loop.quit();
                         });
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    loop.exec();

    for (const auto& [device, watcher] : watchers) {
        bus.disconnect(networkManagerService, device, propertiesInterface,
                       QStringLiteral("PropertiesChanged"), watcher.get(), propertiesChangedSlot);
    }
}

// Saved connections give the profile name; failing to read them only leaves it out.
QList<SavedProfile> savedProfiles(const Calls& calls)
{
    QList<SavedProfile> profiles;
    const QDBusMessage list =
        calls.call(settingsPath, settingsInterface, QStringLiteral("ListConnections"));
    if (isError(list))
        return profiles;
    for (const QString& connection : objectPaths(list)) {
        const QDBusMessage reply =
            calls.call(connection, connectionInterface, QStringLiteral("GetSettings"));
        if (isError(reply) || reply.arguments().isEmpty())
            continue;
        const auto settings = qdbus_cast<ConnectionSettings>(reply.arguments().constFirst());
        const QVariantMap general = settings.value(QStringLiteral("connection"));
        const QVariantMap wireless = settings.value(QStringLiteral("802-11-wireless"));
        if (general.value(QStringLiteral("type")).toString() != QLatin1String("802-11-wireless"))
            continue;
        profiles.append({wireless.value(QStringLiteral("ssid")).toByteArray(),
                         general.value(QStringLiteral("id")).toString()});
    }
    return profiles;
}

std::optional<AccessPoint> readAccessPoint(const Calls& calls, const QString& path)
{
    // An access point can vanish between the list and this read; it is then left out.
    const auto properties = calls.allProperties(path, accessPointInterface);
    if (!properties)
        return std::nullopt;
    AccessPoint ap;
    ap.path = path;
    ap.ssid = properties->value(QStringLiteral("Ssid")).toByteArray();
    ap.strength = properties->value(QStringLiteral("Strength")).toUInt();
    ap.flags = properties->value(QStringLiteral("Flags")).toUInt();
    ap.wpaFlags = properties->value(QStringLiteral("WpaFlags")).toUInt();
    ap.rsnFlags = properties->value(QStringLiteral("RsnFlags")).toUInt();
    ap.mode = properties->value(QStringLiteral("Mode")).toUInt();
    return ap;
}

// The networks of one device; none when the device went away during the scan.
std::vector<Network> networksOf(const Calls& calls, const QString& device)
{
    const QDBusMessage reply =
        callWithFallback(calls, device, wirelessInterface, QStringLiteral("GetAllAccessPoints"),
                         QStringLiteral("GetAccessPoints"));
    if (isError(reply))
        return {};

    const auto active =
        calls.property(device, wirelessInterface, QStringLiteral("ActiveAccessPoint"));
    const QString activePath = active ? active->value<QDBusObjectPath>().path() : QString();

    QList<AccessPoint> accessPoints;
    for (const QString& path : objectPaths(reply)) {
        if (std::optional<AccessPoint> accessPoint = readAccessPoint(calls, path))
            accessPoints.append(std::move(*accessPoint));
    }
    return groupNetworks(accessPoints, activePath);
}

} // namespace

NetworkManagerScanner::NetworkManagerScanner(QDBusConnection bus)
    : NetworkManagerScanner(std::move(bus), Options{})
{}

NetworkManagerScanner::NetworkManagerScanner(QDBusConnection bus, Options options)
    : m_bus(std::move(bus)), m_options(options)
{}

QString NetworkManagerScanner::scan() const
{
    if (!m_bus.isConnected())
        throw NativeScanError(noSystemBusMessage(m_bus.lastError()).toStdString());
    const Calls calls(m_bus, m_options.callTimeout);
    const QList<QString> devices = wifiDevices(calls);
    requestScans(calls, devices, m_options.scanTimeout);
    const QList<SavedProfile> profiles = savedProfiles(calls);

    std::vector<Network> networks;
    for (const QString& device : devices) {
        std::vector<Network> ofDevice = networksOf(calls, device);
        networks.insert(networks.end(), std::make_move_iterator(ofDevice.begin()),
                        std::make_move_iterator(ofDevice.end()));
    }
    return answerText(networks, profiles);
}

} // namespace wifi_scan_desktop

#include "network_manager_scanner.moc"
