// Blocking calls to one service on a D-Bus connection, and NetworkManager's names: what the
// scanner and the PC-network source share.
#pragma once

#include <chrono>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace wifi_scan_desktop {

inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

namespace network_manager {
inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString connectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
inline const QString wirelessInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
inline const QString accessPointInterface =
    QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
inline const QString activeConnectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");

constexpr uint wifiDeviceType = 2; // NM_DEVICE_TYPE_WIFI
} // namespace network_manager

bool isError(const QDBusMessage& reply);

// The object paths of an "ao" value (an empty list for anything else).
QList<QString> objectPaths(const QVariant& value);

class BusCalls
{
public:
    struct Options
    {
        // Off: a call never starts the service (asking whether a firewall lets something in
        // must not be what starts it).
        bool autoStart = true;
        // Once the service is found missing or lets a call time out, it is asked nothing more:
        // each further call would only cost the same wait again.
        bool giveUpWhenUnreachable = false;
        // Bounds many calls together: none waits past it, and none starts once it has passed.
        QDeadlineTimer deadline{QDeadlineTimer::Forever};
    };

    BusCalls(const QDBusConnection& bus, QString service, std::chrono::milliseconds timeout)
        : BusCalls(bus, std::move(service), timeout, Options{})
    {}
    BusCalls(const QDBusConnection& bus, QString service, std::chrono::milliseconds timeout,
             Options options);

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    // Calls `method`, or `fallback` on an older service that does not know it.
    QDBusMessage callWithFallback(const QString& path, const QString& interface,
                                  const QString& method, const QString& fallback) const;
    std::optional<QVariant> property(const QString& path, const QString& interface,
                                     const QString& name) const;
    std::optional<QVariantMap> allProperties(const QString& path, const QString& interface) const;

    const QDBusConnection& connection() const { return m_bus; }

private:
    QDBusConnection m_bus;
    QString m_service;
    int m_timeoutMs;
    Options m_options;
    mutable bool m_givenUp = false;
};

} // namespace wifi_scan_desktop
