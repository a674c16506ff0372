// NetworkManager scanner: requests a fresh scan on every wireless device, waits for it to
// finish (or not), then groups the access points that NetworkManager reports into networks.
#include "native/linux/network_manager_scanner.h"

#include <algorithm>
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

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

// NM80211ApFlags and NM80211ApSecurityFlags.
constexpr uint apFlagPrivacy = 0x1;
constexpr uint secPairWep40 = 0x1;
constexpr uint secPairWep104 = 0x2;
constexpr uint secPairTkip = 0x4;
constexpr uint secPairCcmp = 0x8;
constexpr uint secGroupTkip = 0x40;
constexpr uint secGroupCcmp = 0x80;
constexpr uint secKeyMgmtPsk = 0x100;
constexpr uint secKeyMgmt8021x = 0x200;
constexpr uint secKeyMgmtSae = 0x400;
constexpr uint secKeyMgmtOwe = 0x800;
constexpr uint secKeyMgmtOweTm = 0x1000;
constexpr uint secKeyMgmtSuiteB192 = 0x2000;

// NM80211Mode.
constexpr uint modeAdhoc = 1;
constexpr uint modeInfrastructure = 2;
constexpr uint modeAccessPoint = 3;

// The bits of the Windows list's "Flags" that have a meaning here.
constexpr uint flagConnected = 0x1;
constexpr uint flagHasProfile = 0x2;

using ConnectionSettings = QMap<QString, QVariantMap>;

struct AccessPoint {
    QString path;
    QByteArray ssid;
    uint strength = 0;
    uint flags = 0;
    uint wpaFlags = 0;
    uint rsnFlags = 0;
    uint mode = 0;
};

struct Security {
    QString authAlgorithm;
    QString cipherAlgorithm;
    bool enabled = false;

    friend bool operator==(const Security&, const Security&) = default;
};

struct Network {
    QByteArray ssid;
    uint mode = 0;
    Security security;
    uint bestStrength = 0;
    int accessPoints = 0;
    bool connected = false;
};

struct SavedProfile {
    QByteArray ssid;
    QString name;
};

bool isError(const QDBusMessage& reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

class Calls {
public:
    Calls(const QDBusConnection& bus, std::chrono::milliseconds timeout)
        : bus(bus), timeoutMs(int(timeout.count()))
    {
    }

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(networkManagerService, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, timeoutMs);
    }

    std::optional<QVariant> property(const QString& path, const QString& interface,
                                     const QString& name) const
    {
        const QDBusMessage reply = call(path, propertiesInterface, QStringLiteral("Get"),
                                        {interface, name});
        if (isError(reply) || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    std::optional<QVariantMap> allProperties(const QString& path, const QString& interface) const
    {
        const QDBusMessage reply = call(path, propertiesInterface, QStringLiteral("GetAll"),
                                        {interface});
        if (isError(reply) || reply.arguments().isEmpty())
            return std::nullopt;
        return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }

    const QDBusConnection& connection() const { return bus; }

private:
    QDBusConnection bus;
    int timeoutMs;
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

[[noreturn]] void throwUnreachable(const QDBusMessage& reply)
{
    const QDBusError error(reply);
    const char* const notRunning =
        "NetworkManager is not running, so the wireless networks cannot be listed. "
        "Start the NetworkManager service and scan again.";
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        throw NativeScanError(notRunning);
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        throw NativeScanError(notRunning);
    case QDBusError::AccessDenied:
        throw NativeScanError("The system refused access to NetworkManager: "
                              + error.message().toStdString());
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        throw NativeScanError("NetworkManager did not answer. Scan again in a moment.");
    default:
        throw NativeScanError("NetworkManager could not list its network devices: "
                              + error.message().toStdString());
    }
}

QList<QString> wifiDevices(const Calls& calls)
{
    const QDBusMessage reply = callWithFallback(calls, managerPath, managerInterface,
                                                QStringLiteral("GetAllDevices"),
                                                QStringLiteral("GetDevices"));
    if (isError(reply))
        throwUnreachable(reply);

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
class ScanWatcher : public QObject {
    Q_OBJECT

public:
    explicit ScanWatcher(qlonglong lastScanBefore) : lastScanBefore(lastScanBefore) {}

    bool finished() const { return scanFinished; }

signals:
    void finishedChanged();

public slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList&)
    {
        const auto lastScan = changed.constFind(QStringLiteral("LastScan"));
        if (interface != wirelessInterface || lastScan == changed.constEnd() || scanFinished)
            return;
        if (lastScan->toLongLong() != lastScanBefore) {
            scanFinished = true;
            emit finishedChanged();
        }
    }

private:
    qlonglong lastScanBefore;
    bool scanFinished = false;
};

namespace {

const char* const propertiesChangedSlot = SLOT(onPropertiesChanged(QString,QVariantMap,QStringList));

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
        const QDBusMessage reply = calls.call(device, wirelessInterface,
                                              QStringLiteral("RequestScan"),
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
    const QDBusMessage list = calls.call(settingsPath, settingsInterface,
                                         QStringLiteral("ListConnections"));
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

QString pairwiseCipher(uint securityFlags, const QString& fallback)
{
    if (securityFlags & secPairCcmp)
        return QStringLiteral("CCMP");
    if (securityFlags & secPairTkip)
        return QStringLiteral("TKIP");
    if (securityFlags & (secPairWep40 | secPairWep104))
        return QStringLiteral("WEP");
    if (securityFlags & secGroupCcmp)
        return QStringLiteral("CCMP");
    if (securityFlags & secGroupTkip)
        return QStringLiteral("TKIP");
    return fallback;
}

// The names that the Windows scanner gives its DOT11_AUTH_ALGORITHM and DOT11_CIPHER_ALGORITHM
// values, chosen from what the access point advertises, strongest key management first.
Security securityOf(const AccessPoint& ap)
{
    const uint rsn = ap.rsnFlags;
    const uint wpa = ap.wpaFlags;
    if (rsn != 0) {
        if (rsn & secKeyMgmtSuiteB192)
            return {QStringLiteral("WPA3-Enterprise-192"), QStringLiteral("GCMP-256"), true};
        if (rsn & secKeyMgmt8021x)
            return {QStringLiteral("RSNA"), pairwiseCipher(rsn, QStringLiteral("CCMP")), true};
        if (rsn & secKeyMgmtPsk)
            return {QStringLiteral("RSNA-PSK"), pairwiseCipher(rsn, QStringLiteral("CCMP")), true};
        if (rsn & secKeyMgmtSae)
            return {QStringLiteral("WPA3-SAE"), pairwiseCipher(rsn, QStringLiteral("CCMP")), true};
        if (rsn & (secKeyMgmtOwe | secKeyMgmtOweTm))
            return {QStringLiteral("OWE"), pairwiseCipher(rsn, QStringLiteral("CCMP")), true};
        return {QStringLiteral("RSNA"), pairwiseCipher(rsn, QStringLiteral("CCMP")), true};
    }
    if (wpa != 0) {
        if (wpa & secKeyMgmtPsk)
            return {QStringLiteral("WPA-PSK"), pairwiseCipher(wpa, QStringLiteral("TKIP")), true};
        return {QStringLiteral("WPA"), pairwiseCipher(wpa, QStringLiteral("TKIP")), true};
    }
    if (ap.flags & apFlagPrivacy)
        return {QStringLiteral("802.11-Open"), QStringLiteral("WEP"), true};
    return {QStringLiteral("802.11-Open"), QStringLiteral("None"), false};
}

QString bssNetworkType(uint mode)
{
    switch (mode) {
    case modeAdhoc:
        return QStringLiteral("Independent");
    case modeInfrastructure:
    case modeAccessPoint:
        return QStringLiteral("Infrastructure");
    default:
        return QStringLiteral("Any");
    }
}

// NetworkManager derives Strength from the signal level linearly between -90 dBm (0) and
// -20 dBm (100); this undoes that to estimate the RSSI that Windows reports.
int estimatedRssi(uint strength)
{
    return -90 + int((std::min(strength, 100u) * 70 + 50) / 100);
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

// One network per SSID, mode and security, in the order of each one's first access point.
std::vector<Network> networksOf(const Calls& calls, const QString& device)
{
    std::vector<Network> networks;
    const QDBusMessage reply = callWithFallback(calls, device, wirelessInterface,
                                                QStringLiteral("GetAllAccessPoints"),
                                                QStringLiteral("GetAccessPoints"));
    if (isError(reply))
        return networks; // the device went away during the scan

    const auto active = calls.property(device, wirelessInterface,
                                       QStringLiteral("ActiveAccessPoint"));
    const QString activePath = active ? active->value<QDBusObjectPath>().path() : QString();

    for (const QString& path : objectPaths(reply)) {
        const std::optional<AccessPoint> ap = readAccessPoint(calls, path);
        if (!ap)
            continue;
        const Security security = securityOf(*ap);
        auto network = std::find_if(networks.begin(), networks.end(), [&](const Network& n) {
            return n.ssid == ap->ssid && n.mode == ap->mode && n.security == security;
        });
        if (network == networks.end())
            network = networks.insert(networks.end(), Network{ap->ssid, ap->mode, security});
        network->bestStrength = std::max(network->bestStrength, std::min(ap->strength, 100u));
        ++network->accessPoints;
        network->connected = network->connected || (!activePath.isEmpty() && path == activePath);
    }
    return networks;
}

QJsonObject toJson(const Network& network, const QList<SavedProfile>& profiles)
{
    const auto profile = std::find_if(profiles.begin(), profiles.end(), [&](const SavedProfile& p) {
        return !network.ssid.isEmpty() && p.ssid == network.ssid;
    });
    uint flags = 0;
    if (network.connected)
        flags |= flagConnected;
    if (profile != profiles.end())
        flags |= flagHasProfile;

    QJsonObject json;
    if (profile != profiles.end())
        json.insert(QStringLiteral("ProfileName"), profile->name);
    // Invalid UTF-8 becomes U+FFFD, as QString::fromUtf8 does it.
    json.insert(QStringLiteral("SSID"), QString::fromUtf8(network.ssid));
    json.insert(QStringLiteral("BSSNetworkType"), bssNetworkType(network.mode));
    json.insert(QStringLiteral("NumberOfBSSID"), QString::number(network.accessPoints));
    json.insert(QStringLiteral("Connectable"), QStringLiteral("Yes"));
    json.insert(QStringLiteral("SignalQuality"), QString::number(network.bestStrength));
    json.insert(QStringLiteral("RSSI"), QString::number(estimatedRssi(network.bestStrength)));
    json.insert(QStringLiteral("SecurityEnabled"),
                network.security.enabled ? QStringLiteral("Yes") : QStringLiteral("No"));
    json.insert(QStringLiteral("AuthAlgorithm"), network.security.authAlgorithm);
    json.insert(QStringLiteral("DefaultCipherAlgorithm"), network.security.cipherAlgorithm);
    json.insert(QStringLiteral("Flags"), QString::number(flags));
    return json;
}

} // namespace

NetworkManagerScanner::NetworkManagerScanner(QDBusConnection bus)
    : NetworkManagerScanner(std::move(bus), Options{})
{
}

NetworkManagerScanner::NetworkManagerScanner(QDBusConnection bus, Options options)
    : bus(std::move(bus)), options(options)
{
}

QString NetworkManagerScanner::scan() const
{
    if (!bus.isConnected()) {
        throw NativeScanError(
            "The system D-Bus is not available, so NetworkManager cannot be asked for the "
            "wireless networks (" + bus.lastError().message().toStdString() + ").");
    }
    const Calls calls(bus, options.callTimeout);
    const QList<QString> devices = wifiDevices(calls);
    requestScans(calls, devices, options.scanTimeout);
    const QList<SavedProfile> profiles = savedProfiles(calls);

    QJsonArray answer;
    for (const QString& device : devices) {
        for (const Network& network : networksOf(calls, device))
            answer.append(toJson(network, profiles));
    }
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

} // namespace wifi_scan_desktop

#include "network_manager_scanner.moc"
