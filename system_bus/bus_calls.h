// Blocking calls to one service on a D-Bus connection, each with a time-out, and the replies
// read the same way everywhere: an error is any reply that is not a method return, a missing
// property is std::nullopt, and a service found missing or silent can be asked nothing more.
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

namespace system_bus {

inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

bool isError(const QDBusMessage& reply);

// The object paths of an "ao" value (an empty list for anything else).
QList<QString> objectPaths(const QVariant& value);

// Calls to the objects of one service. Every call blocks for at most the time-out (and never
// past Options::deadline); a failed call is an error reply, never an exception.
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
    // A property through org.freedesktop.DBus.Properties: Get and GetAll.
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

} // namespace system_bus
