// Blocking D-Bus calls with a time-out each, and the replies read the same way everywhere.
#include "bus_calls.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>

namespace system_bus {

namespace {

// The service is not on the bus, or did not answer in time.
bool unreachable(const QDBusMessage& reply)
{
    // Each of these errors means that no answer came from the service itself, unlike an error the
    // service sent back, such as an unknown method.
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

} // namespace

bool isError(const QDBusMessage& reply)
{
    // Anything but a method return counts, so an invalid message is treated as a failure just like
    // an error reply.
    return reply.type() != QDBusMessage::ReplyMessage;
}

QList<QString> objectPaths(const QVariant& value)
{
    QList<QString> paths;
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(value);
    for (const QDBusObjectPath& object : objects)
        paths.append(object.path());
    return paths;
}

BusCalls::BusCalls(const QDBusConnection& bus, QString service, std::chrono::milliseconds timeout,
                   Options options)
    : m_bus(bus), m_service(std::move(service)), m_timeoutMs(int(timeout.count())),
      m_options(options)
{}

QDBusMessage BusCalls::call(const QString& path, const QString& interface, const QString& method,
                            const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
    // Once the flag is set, the call never reaches the bus. The made-up reply lets callers handle
    // it like any other failure, without a second wait.
    if (m_givenUp)
        return message.createErrorReply(QDBusError::ServiceUnknown, QString());
    // QDeadlineTimer gives -1 for a deadline that never expires and 0 for one that has passed, so
    // only 0 may end the call here.
    const qint64 left = m_options.deadline.remainingTime();
    if (left == 0)
        return message.createErrorReply(QDBusError::Timeout, QString());
    message.setArguments(arguments);
    message.setAutoStartService(m_options.autoStart);
    // The shorter limit wins: with a time-out of 5000 ms and 1200 ms left the call waits 1200 ms,
    // and with -1 left it waits the full 5000 ms.
    const int timeoutMs = left < 0 ? m_timeoutMs : int(std::min<qint64>(m_timeoutMs, left));
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, timeoutMs);
    // The replies made up above return earlier and never set the flag. A real call whose wait the
    // deadline cut short can set it.
    if (m_options.giveUpWhenUnreachable && isError(reply) && unreachable(reply))
        m_givenUp = true;
    return reply;
}

QDBusMessage BusCalls::callWithFallback(const QString& path, const QString& interface,
                                        const QString& method, const QString& fallback) const
{
    QDBusMessage reply = call(path, interface, method);
    // Only an unknown method leads to the second call. Other errors go back as they are, since the
    // older name would not cure them.
    if (isError(reply) && QDBusError(reply).type() == QDBusError::UnknownMethod)
        reply = call(path, interface, fallback);
    return reply;
}

std::optional<QVariant> BusCalls::property(const QString& path, const QString& interface,
                                           const QString& name) const
{
    const QDBusMessage reply =
        call(path, propertiesInterface, QStringLiteral("Get"), {interface, name});
    if (isError(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    // Get wraps the value in a D-Bus variant, which is taken off here so that callers see the
    // plain value.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

std::optional<QVariantMap> BusCalls::allProperties(const QString& path,
                                                   const QString& interface) const
{
    const QDBusMessage reply =
        call(path, propertiesInterface, QStringLiteral("GetAll"), {interface});
    if (isError(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    // The dictionary arrives still marshalled as a QDBusArgument, so qdbus_cast has to unpack it.
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

} // namespace system_bus
