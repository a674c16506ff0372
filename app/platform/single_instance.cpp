// The local-socket hand-over between launches; where the socket lives and who may speak on it
// is the platform's part (single_instance_platform.h).
#include "single_instance.h"

#include "single_instance_platform.h"
#include "unhandled_errors.h"

#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace zel {

namespace {

constexpr int connectTimeoutMs = 1000;
const QByteArray activateRequest = "activate\n";
const QByteArray activateAnswer = "ok\n";
// A launch sends one short request; anything longer is not one of ours.
constexpr qint64 maxRequestBytes = 64;

} // namespace

// One app per data folder: the one that owns the preference file.
QString singleInstanceName()
{
    return instance_platform::socketName(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

bool SingleInstance::handOver() const
{
    if (m_name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    // Whoever else listens there gets nothing from us, and cannot make this launch end.
    if (!instance_platform::serverIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(activateRequest);
    if (!socket.waitForBytesWritten(connectTimeoutMs))
        return false;
    // The answer says the running app took it; without one it may be hung, and this launch runs.
    while (socket.bytesAvailable() < activateAnswer.size()) {
        if (!socket.waitForReadyRead(connectTimeoutMs))
            return false;
    }
    return socket.read(activateAnswer.size()) == activateAnswer;
}

bool SingleInstance::handOverOrListen()
{
    if (m_name.isEmpty()) {
        reportUnhandledError(
            QStringLiteral("Cannot listen for later launches: no folder of this user's own"));
        return false;
    }
    if (handOver())
        return true;
    if (listen())
        return false;
    // Two launches at once: the other one may have just begun listening.
    return handOver();
}

bool SingleInstance::listen()
{
    if (m_server.listen(m_name))
        return true;
    // Nobody of ours answered on it, so it is a crashed app's socket (or not ours, in a folder
    // that is): take it over.
    QLocalServer::removeServer(m_name);
    if (m_server.listen(m_name))
        return true;
    reportUnhandledError(QStringLiteral("Cannot listen for later launches: ")
                         + m_server.errorString());
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Neither a stranger nor a crowd of silent connections holds descriptors here.
        if (m_openConnections >= maxConnections
            || !instance_platform::clientIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        silence->start(silentConnectionTimeout);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maxRequestBytes) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == activateRequest) {
                socket->write(activateAnswer);
                socket->flush();
                emit activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace zel
