// The simulator's socket handling: one decoder fed with the length of every datagram, and a
// few answers for each request that it recovers.
#include "controller_simulator.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

namespace controller_sim {

namespace {

// Real devices repeat their answer a few times, since a single datagram may be lost.
constexpr int answerSpacingMs = 5;

QByteArray hex(const std::vector<std::uint8_t>& bytes, char separator = '\0')
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toHex(separator);
}

// The answer of a device with the simulator's BSSID and address to a request of this total length.
QByteArray answerPayload(int totalLength, const SimulatorOptions& options)
{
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
    socket.setProxy(QNetworkProxy::NoProxy);
}

void ControllerSimulator::start()
{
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
    if (options.timeoutMs)
        QTimer::singleShot(*options.timeoutMs, this, &ControllerSimulator::timeOut);
}

void ControllerSimulator::readDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (done || !datagram.isValid())
            continue;
        const auto request = decoder.feed(static_cast<int>(datagram.data().size()));
        if (!request)
            continue;
        ++decodes;
        std::printf("%s\n", decodedLine(*request).constData());
        std::fflush(stdout);
        if (!options.keepRunning)
            done = true;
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
    auto sent = std::make_shared<int>(0);
    const auto sendOne = [this, timer, sent, payload, address, port] {
        if (socket.writeDatagram(payload, address, port) < 0) {
            std::fprintf(stderr, "controller-simulator: answer to %s:%u not sent: %s\n",
                         qPrintable(address.toString()), port, qPrintable(socket.errorString()));
        }
        if (++*sent < options.answers)
            return;
        timer->stop();
        timer->deleteLater();
        if (!options.keepRunning)
            emit finished(0);
    };
    connect(timer, &QTimer::timeout, this, sendOne);
    sendOne();
    if (*sent < options.answers)
        timer->start();
}

void ControllerSimulator::timeOut()
{
    // A simulator that has decoded and is still answering ends when its answers are out.
    if (done)
        return;
    if (decodes > 0) {
        emit finished(0);
        return;
    }
    std::fprintf(stderr, "controller-simulator: no request decoded within %g s\n",
                 *options.timeoutMs / 1000.0);
    emit finished(1);
}

} // namespace controller_sim
