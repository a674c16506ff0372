// The worker thread's side of a provisioning run: binds the socket, paces the broadcast from a
// 5 ms timer and reports the start, the failures and each new answer to the UI thread.
#include "esp_worker.h"

#include <QTimer>

#include <span>

namespace wifi_enroll {

EspWorkerIsolate::~EspWorkerIsolate()
{
    if (m_logger)
        reportInvalidResponsesLeftOut(m_invalidResponses.takeLeftOut());
}

void EspWorkerIsolate::provisioningIsolate()
{
    emit eventPosted(EspWorkerEvent::init());
}

void EspWorkerIsolate::startProvisioning(const EspWorker& job)
{
    m_protocol.emplace(job.protocol());
    m_logger.emplace(job.logger());
    const Logger& logger = *m_logger;
    const ProvisioningRequest& request = job.request();
    const BroadcastTarget& target = job.target();

    // Fixed texts, misspelt " povisioning" included: readers match them; do not correct them.
    logger.debug(m_protocol->toString() + QStringLiteral(" povisioning"));
    logger.debug(QStringLiteral("---------- Request ----------"));
    logger.debug(QStringLiteral("ssid ") + listText(request.ssid()));
    logger.debug(QStringLiteral("bssid ") + listText(request.bssid()));
    logger.debug(
        QStringLiteral("rData ")
        + (request.reservedData() ? listText(*request.reservedData()) : QStringLiteral("null")));
    logger.debug(QStringLiteral("-----------------------------"));

    // The protocol always names exactly one port.
    const auto port = static_cast<std::uint16_t>(m_protocol->ports().front());
    try {
        // Fixed texts: log readers match these lines exactly.
        logger.debug(QStringLiteral("Creating UDP socket on port ") + QString::number(port));
        m_socket = std::make_shared<UdpDatagramSocket>(this);
        m_socket->bind(port);
        m_socket->listen([this](const QByteArray& payload) { handleDatagram(payload); },
                         [this](const QString& error) { handleSocketError(error); });
        logger.debug(QStringLiteral("UDP socket on port ") + QString::number(port)
                     + QStringLiteral(" successfully created"));
    } catch (const std::exception& e) {
        // Fixed text: callers match this prefix.
        emit eventPosted(
            EspWorkerEvent::exception(QStringLiteral("UDP port bind failed: ") + errorText(e)));
        return;
    }

    // Nothing below should fail for a checked request; if it does, the start completion must
    // still learn of it rather than wait for ever.
    try {
        m_protocol->install(m_socket, request, logger, target);
        // A caller that gives its reason wants the choice in the log even when it changed
        // nothing; a run without a target logs exactly what it always did.
        if (target.pinned() || !target.reason.isEmpty()) {
            const QString interface =
                target.interfaceIndex != 0
                    ? QStringLiteral("through interface index %1").arg(target.interfaceIndex)
                    : QStringLiteral("interface index 0, as routed");
            // One pass over the markers: the caller's reason may hold "%1" of its own.
            logger.debug(QStringLiteral("Broadcast to %1:%2, %3: %4")
                             .arg(target.address.toString(),
                                  QString::number(Protocol::destinationPort), interface,
                                  target.reason));
        }
        m_protocol->prepare();
        // Fixed text: log readers match this line.
        logger.verbose(QStringLiteral("blocks ") + listText(m_protocol->blocks()));
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(5);
        connect(m_timer, &QTimer::timeout, this, &EspWorkerIsolate::tick);
        m_timer->start();
        emit eventPosted(EspWorkerEvent::started());
    } catch (const std::exception& e) {
        emit eventPosted(EspWorkerEvent::exception(errorText(e)));
    }
}

void EspWorkerIsolate::tick()
{
    try {
        m_protocol->loop();
    } catch (const std::exception& e) {
        // Every later tick would fail the same way.
        m_timer->stop();
        emit eventPosted(EspWorkerEvent::exception(errorText(e)));
    }
}

void EspWorkerIsolate::handleDatagram(const QByteArray& payload)
{
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(payload.constData()),
        static_cast<std::size_t>(payload.size()));
    try {
        if (!m_protocol->mayBeResponse(bytes)) {
            reportInvalidResponse(payload);
            return;
        }
        const ProvisioningResponse response = m_protocol->receive(bytes);
        if (m_protocol->findResponse(response))
            return;
        m_protocol->addResponse(response);
        emit eventPosted(EspWorkerEvent::result(response));
    } catch (const std::exception&) {
        reportInvalidResponse(payload);
    }
}

// Anyone on the network can send a stray datagram to this port; ending the run for it would
// leave the user waiting for a controller that never hears the rest. They can send as many as
// they like, too, so the console hears of them once a second, each in a short line.
void EspWorkerIsolate::reportInvalidResponse(const QByteArray& payload)
{
    const std::optional<std::int64_t> leftOut = m_invalidResponses.admit();
    if (!leftOut)
        return;
    reportInvalidResponsesLeftOut(*leftOut);
    constexpr qsizetype shown = 16;
    // Fixed text: log readers match the prefix.
    m_logger->warning(QStringLiteral("Invalid response: ") + QString::number(payload.size())
                      + (payload.size() > shown ? QStringLiteral(" bytes, first %1: ").arg(shown)
                                                : QStringLiteral(" bytes: "))
                      + QString::fromLatin1(payload.left(shown).toHex()));
}

void EspWorkerIsolate::reportInvalidResponsesLeftOut(std::int64_t count)
{
    // Fixed text: log readers match it.
    if (count > 0)
        m_logger->warning(QStringLiteral("Invalid responses not logged: ")
                          + QString::number(count));
}

void EspWorkerIsolate::handleSocketError(const QString& error)
{
    // Qt keeps no stack trace for socket errors, so the line carries the error alone.
    // Fixed texts: log readers and callers match both.
    m_logger->error(QStringLiteral("Socket error"), error);
    emit eventPosted(EspWorkerEvent::exception(QStringLiteral("Socket error: ") + error));
}

} // namespace wifi_enroll
