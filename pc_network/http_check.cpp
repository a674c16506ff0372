// The finder's HTTP check over a plain socket: the request is one fixed line, and only the first
// bytes of the answer matter, so nothing of an HTTP client's reading (headers without end,
// bodies, connection reuse, a per-host limit that dead replies fill) stands in the way.
#include "http_check.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace pc_network {

namespace {

constexpr quint16 httpPort = 80;

} // namespace

StatusLineVerdict judgeStatusLine(const QByteArray& start)
{
    // "HTTP/" digit "." digit " " three digits, then the reason's space or the line's end.
    static constexpr char shape[] = "HTTP/9.9 999";
    constexpr qsizetype shapeLength = sizeof(shape) - 1;
    const qsizetype known = std::min(start.size(), shapeLength);
    for (qsizetype i = 0; i < known; ++i) {
        const char expected = shape[i];
        const char got = start[i];
        const bool fits = expected == '9' ? (got >= '0' && got <= '9') : got == expected;
        if (!fits)
            return StatusLineVerdict::notHttp;
    }
    if (start.size() <= shapeLength)
        return StatusLineVerdict::undecided;
    const char after = start[shapeLength];
    return after == ' ' || after == '\r' || after == '\n' ? StatusLineVerdict::http
                                                          : StatusLineVerdict::notHttp;
}

struct NetworkHttpChecker::Check
{
    QTcpSocket* socket = nullptr; // a child of the checker; deleted later, closed at once
    QByteArray answer;
    std::function<void(bool)> done;
};

NetworkHttpChecker::NetworkHttpChecker(int timeoutMilliseconds, QObject* parent)
    : QObject(parent), m_timeoutMilliseconds(timeoutMilliseconds)
{}

NetworkHttpChecker::~NetworkHttpChecker()
{
    cancelAll();
}

void NetworkHttpChecker::check(const QHostAddress& address, std::function<void(bool)> done)
{
    auto owned = std::make_unique<Check>();
    Check* const check = owned.get();
    check->done = std::move(done);
    check->socket = new QTcpSocket(this);
    QTcpSocket* const socket = check->socket;
    socket->setProxy(QNetworkProxy::NoProxy);
    // Qt takes no more from the kernel than one verdict can need.
    socket->setReadBufferSize(maxAnswerBytes);
    m_checks.push_back(std::move(owned));

    const QByteArray host = address.toString().toLatin1();
    connect(socket, &QTcpSocket::connected, this, [socket, host]() {
        socket->write("GET / HTTP/1.1\r\nHost: " + host
                      + "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, check]() { read(check); });
    // A closed or failed connection decides on what came before it: an undecided start is no
    // answer.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, check]() { finish(check, false); });
    connect(socket, &QTcpSocket::disconnected, this, [this, check]() { finish(check, false); });
    // One deadline for the whole check: a server that drips its answer does not earn more time.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, check]() { finish(check, false); });
    deadline->start(m_timeoutMilliseconds);
    // Later, so that no verdict can come inside this call; not at all once cancelled.
    QTimer::singleShot(0, socket, [this, socket, address]() {
        const bool live =
            std::any_of(m_checks.begin(), m_checks.end(),
                        [socket](const auto& owned) { return owned->socket == socket; });
        if (live)
            socket->connectToHost(address, httpPort);
    });
}

void NetworkHttpChecker::read(Check* check)
{
    const qint64 room = maxAnswerBytes - check->answer.size();
    const QByteArray chunk = check->socket->read(std::max<qint64>(room, 0));
    m_bytesRead += chunk.size();
    check->answer += chunk;
    switch (judgeStatusLine(check->answer)) {
    case StatusLineVerdict::http: finish(check, true); return;
    case StatusLineVerdict::notHttp: finish(check, false); return;
    case StatusLineVerdict::undecided:
        if (check->answer.size() >= maxAnswerBytes)
            finish(check, false);
        return;
    }
}

void NetworkHttpChecker::finish(Check* check, bool answered)
{
    const auto found = std::find_if(m_checks.begin(), m_checks.end(),
                                    [check](const auto& owned) { return owned.get() == check; });
    if (found == m_checks.end())
        return;
    std::unique_ptr<Check> owned = std::move(*found);
    m_checks.erase(found);
    // The verdict is known: the connection goes now (abort() closes it without reading or
    // writing anything more), the object when control is back in the event loop.
    owned->socket->disconnect(this);
    owned->socket->abort();
    owned->socket->deleteLater();
    // Last: it may start or cancel checks.
    owned->done(answered);
}

void NetworkHttpChecker::cancelAll()
{
    std::vector<std::unique_ptr<Check>> checks = std::move(m_checks);
    m_checks.clear();
    for (const std::unique_ptr<Check>& check : checks) {
        check->socket->disconnect(this);
        check->socket->abort();
        check->socket->deleteLater();
    }
}

} // namespace pc_network
