// The local-socket hand-over between launches.
#include "single_instance.h"

#include "unhandled_errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zel {

namespace {

constexpr int connectTimeoutMs = 1000;
const QByteArray activateRequest = "activate\n";
const QByteArray activateAnswer = "ok\n";

} // namespace

// One app per data folder: the one that owns the preference file. The folder is the user's own,
// so the name is too (and a test or a script with a folder of its own never meets the user's app).
QString singleInstanceName()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString name =
        QStringLiteral("zel-irrigation-control-")
        + QString::fromLatin1(
            QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
#ifdef Q_OS_WIN
    // A pipe name; the server lets only this user in.
    return name;
#else
    // In the user's own runtime folder when the session names one (asking QStandardPaths would
    // make one in /tmp, with a warning); otherwise Qt puts the socket in /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || !QDir(runtime).exists() ? name : QDir(runtime).filePath(name);
#endif
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

bool SingleInstance::handOver() const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(connectTimeoutMs))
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
    // Nobody answered on it, so it is a crashed app's socket: take it over.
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A launch sends one short request; anything longer is not one of ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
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
