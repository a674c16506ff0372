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
#include "network_manager_bus.h"

namespace wifi_scan_desktop {

namespace {

namespace network_manager = system_bus::network_manager;
using namespace network_manager;
using system_bus::BusCalls;
using system_bus::isError;
using system_bus::propertiesInterface;

using ConnectionSettings = QMap<QString, QVariantMap>;

// The object paths in a reply's first argument.
QList<QString> objectPaths(const QDBusMessage& reply)
{
    return system_bus::objectPaths(reply.arguments().value(0));
}

QList<QString> wifiDevices(const BusCalls& calls)
{
    const QDBusMessage reply =
        calls.callWithFallback(network_manager::path, managerInterface,
                               QStringLiteral("GetAllDevices"), QStringLiteral("GetDevices"));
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
void requestScans(const BusCalls& calls, const QList<QString>& devices,
                  std::chrono::milliseconds timeout)
{
    QDBusConnection bus = calls.connection();
    std::vector<std::pair<QString, std::unique_ptr<ScanWatcher>>> watchers;
    for (const QString& device : devices) {
        const auto lastScan = calls.property(device, wirelessInterface, QStringLiteral("LastScan"));
        auto watcher = std::make_unique<ScanWatcher>(lastScan ? lastScan->toLongLong() : 0);
        // Connected before the request, so that a quick scan's signal is not missed.
        const bool watching = lastScan
                              && bus.connect(network_manager::service, device, propertiesInterface,
                                             QStringLiteral("PropertiesChanged"), watcher.get(),
                                             propertiesChangedSlot);
        const QDBusMessage reply =
            calls.call(device, wirelessInterface, QStringLiteral("RequestScan"),
                       {QVariant::fromValue(QVariantMap())});
        if (watching && !isError(reply)) {
            watchers.emplace_back(device, std::move(watcher));
        } else if (watching) {
            bus.disconnect(network_manager::service, device, propertiesInterface,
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
        bus.disconnect(network_manager::service, device, propertiesInterface,
                       QStringLiteral("PropertiesChanged"), watcher.get(), propertiesChangedSlot);
    }
}

// Saved connections give the profile name; failing to read them only leaves it out.
QList<SavedProfile> savedProfiles(const BusCalls& calls)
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

std::optional<AccessPoint> readAccessPoint(const BusCalls& calls, const QString& path)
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
std::vector<Network> networksOf(const BusCalls& calls, const QString& device)
{
    const QDBusMessage reply =
        calls.callWithFallback(device, wirelessInterface, QStringLiteral("GetAllAccessPoints"),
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
    const BusCalls calls(m_bus, network_manager::service, m_options.callTimeout);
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
