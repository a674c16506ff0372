// The simulator's socket handling: one decoder fed with the length of every datagram, and a
// few answers for each request that it recovers.
#include "controller_simulator.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

namespace controller_sim {

namespace {

// Real devices repeat their answer a few times, since a single datagram may be lost.
constexpr int answerSpacingMs = 5;

// A zero separator makes toHex write the digits without gaps. Hex also keeps arbitrary bytes, line
// breaks included, on one output line.
QByteArray hex(const std::vector<std::uint8_t>& bytes, char separator = '\0')
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toHex(separator);
}

// The answer of a device with the simulator's BSSID and address to a request of this total length.
QByteArray answerPayload(int totalLength, const SimulatorOptions& options)
{
    // The payload is one length byte, six BSSID bytes and, if set, four address bytes: 11 or 7 in
    // all. With the default options and a total length of 20 it reads 14 12 34 56 78 9a bc c0 a8
    // 01 39 in hex.
    QByteArray payload;
    payload.append(static_cast<char>(totalLength & 0xFF));
    for (const std::uint8_t byte : options.bssid)
        payload.append(static_cast<char>(byte));
    if (options.ipAddress) {
        for (const std::uint8_t byte : *options.ipAddress)
            payload.append(static_cast<char>(byte));
    }
    return payload;
}

QByteArray decodedLine(const DecodedRequest& request)
{
    return "decoded ssid=" + hex(request.ssid) + " password=" + hex(request.password)
           + " bssid=" + hex(request.bssid, ':');
}

} // namespace

ControllerSimulator::ControllerSimulator(const SimulatorOptions& options, QObject* parent)
    : QObject(parent), options(options)
{
    // Without this the socket would follow the application's proxy settings instead of using the
    // network directly.
    socket.setProxy(QNetworkProxy::NoProxy);
}

void ControllerSimulator::start()
{
    // The sharing flags let the port be bound while another socket that also allows sharing holds
    // it.
    if (!socket.bind(QHostAddress::AnyIPv4, options.port,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        throw BindError("cannot bind UDP port " + std::to_string(options.port) + ": "
                        + socket.errorString().toStdString());
    }
    connect(&socket, &QUdpSocket::readyRead, this, &ControllerSimulator::readDatagrams);
    // A stray ICMP error for an earlier answer must not end a simulator that keeps running.
    connect(&socket, &QUdpSocket::errorOccurred, this, [this] {
        std::fprintf(stderr, "controller-simulator: socket error: %s\n",
                     qPrintable(socket.errorString()));
    });
    // The time-out runs once, counted from here, and neither datagrams nor decodes extend it.
    if (options.timeoutMs)
        QTimer::singleShot(*options.timeoutMs, this, &ControllerSimulator::timeOut);
}

void ControllerSimulator::readDatagrams()
{
    // The queue is drained in full even after the run is done, because Qt announces new datagrams
    // only once the waiting ones have been read.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (done || !datagram.isValid())
            continue;
        // Only the size of the datagram carries information; its content is never looked at.
        const auto request = decoder.feed(static_cast<int>(datagram.data().size()));
        if (!request)
            continue;
        ++decodes;
        std::printf("%s\n", decodedLine(*request).constData());
        // Flushed at once so that a process reading the output through a pipe sees the line while
        // the simulator still runs.
        std::fflush(stdout);
        // From here on datagrams are read and dropped. Only a simulator that keeps running and
        // does not join silently decodes further requests.
        if (!options.keepRunning || options.joinSilently)
            done = true;
        if (options.joinSilently) {
            join();
            continue;
        }
        // The answer goes to the sender of the datagram that completed the request.
        answer(*request, datagram.senderAddress(),
               static_cast<std::uint16_t>(datagram.senderPort()));
    }
}

void ControllerSimulator::answer(const DecodedRequest& request, const QHostAddress& address,
                                 std::uint16_t port)
{
    const QByteArray payload = answerPayload(request.totalLength, options);
    auto* timer = new QTimer(this);
    timer->setInterval(answerSpacingMs);
    // The lambda is copied into the connection below, so the counter lives on the heap for the
    // direct call and the timer's copy to share.
    auto sent = std::make_shared<int>(0);
    const auto sendOne = [this, timer, sent, payload, address, port] {
        // A failed send is reported but still counts as one of the answers, so an unreachable
        // sender cannot keep the timer running forever.
        if (socket.writeDatagram(payload, address, port) < 0) {
            std::fprintf(stderr, "controller-simulator: answer to %s:%u not sent: %s\n",
                         qPrintable(address.toString()), port, qPrintable(socket.errorString()));
        }
        if (++*sent < options.answers)
            return;
        // deleteLater is needed because this code may be running inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        if (!options.keepRunning)
            emit finished(0);
    };
    connect(timer, &QTimer::timeout, this, sendOne);
    // The first answer leaves at once and the timer sends the rest: three answers go out at about
    // 0, 5 and 10 ms. With a single answer the timer never starts.
    sendOne();
    if (*sent < options.answers)
        timer->start();
}

// The address comes from our own options (checked as A.B.C.D), never from a datagram.
void ControllerSimulator::join()
{
    // The caller must have checked that joinSilently is set, as readDatagrams does.
    const SimulatorOptions::SilentJoin& how = *options.joinSilently;
    QProcess ip;
    ip.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go to the program as a list, with no shell to split or interpret them.
    ip.start(QStringLiteral("ip"), {QStringLiteral("address"), QStringLiteral("add"),
                                    QStringLiteral("%1/%2").arg(how.address).arg(how.prefixLength),
                                    QStringLiteral("dev"), how.device});
    // This blocks the event loop for up to ten seconds, and also fails when the program cannot be
    // started.
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit
        || ip.exitCode() != 0) {
        std::fprintf(stderr, "controller-simulator: cannot take %s on %s: %s\n",
                     qPrintable(how.address), qPrintable(how.device),
                     qPrintable(QString::fromLocal8Bit(ip.readAll()).trimmed()));
        emit finished(1);
        return;
    }
    webServer.setProxy(QNetworkProxy::NoProxy);
    connect(&webServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = webServer.nextPendingConnection()) {
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QTcpSocket::readyRead, client, [client] {
                // The request is discarded unparsed, so every path and method gets the same page.
                client->readAll();
                const QByteArray page = "<html><body>ZEL RM318</body></html>\n";
                client->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n"
                              + page);
                // The socket closes only after the pending page has been written, and its
                // disconnected signal then deletes the client.
                client->disconnectFromHost();
            });
        }
    });
    // The address may still be tentative for a moment: try again for a while.
    auto tries = std::make_shared<int>(0);
    // The first attempt comes after 100 ms, and the fiftieth failure ends the run with code 1, so
    // the wait lasts about five seconds.
    auto* retry = new QTimer(this);
    retry->setInterval(100);
    connect(retry, &QTimer::timeout, this, [this, retry, tries, address = how.address] {
        if (webServer.listen(QHostAddress(address), 80)) {
            retry->deleteLater();
            std::printf("joined %s, serving http://%s/ without answering\n", qPrintable(address),
                        qPrintable(address));
            std::fflush(stdout);
            return;
        }
        if (++*tries < 50)
            return;
        retry->deleteLater();
        std::fprintf(stderr, "controller-simulator: cannot serve on %s:80: %s\n",
                     qPrintable(address), qPrintable(webServer.errorString()));
        emit finished(1);
    });
    retry->start();
}

void ControllerSimulator::timeOut()
{
    // A simulator that has decoded and is still answering ends when its answers are out; one
    // that joined silently ends with its time-out.
    if (done && !options.joinSilently)
        return;
    // Reached with a decode when the simulator keeps running or has joined silently; for both,
    // having decoded at least once is success.
    if (decodes > 0) {
        emit finished(0);
        return;
    }
    // The value is set here, because start() arms this time-out only when there is one. A value of
    // 2500 prints as 2.5 s.
    std::fprintf(stderr, "controller-simulator: no request decoded within %g s\n",
                 *options.timeoutMs / 1000.0);
    emit finished(1);
}

} // namespace controller_sim
