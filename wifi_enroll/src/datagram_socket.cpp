// The real UDP socket of the worker.
#include "datagram_socket.h"

#include "socket_interface.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QThread>
#include <QUdpSocket>

namespace wifi_enroll {

UdpDatagramSocket::UdpDatagramSocket(QObject* parent)
    : QObject(parent), m_socket(new QUdpSocket(this))
{
    // Without this Qt loads the system proxy library, which a UDP broadcast has no use for.
    m_socket->setProxy(QNetworkProxy::NoProxy);
}

UdpDatagramSocket::~UdpDatagramSocket() = default;

void UdpDatagramSocket::bind(std::uint16_t port)
{
    // Qt turns broadcast on for every IPv4 UDP socket; nothing more to enable.
    if (!m_socket->bind(QHostAddress::AnyIPv4, port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        throw SocketError(m_socket->errorString());
    }
}

void UdpDatagramSocket::listen(DatagramHandler onDatagram, ErrorHandler onError)
{
    m_onDatagram = std::move(onDatagram);
    m_onError = std::move(onError);
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpDatagramSocket::readPending);
    connect(m_socket, &QUdpSocket::errorOccurred, this, &UdpDatagramSocket::handleError);
}

std::int64_t UdpDatagramSocket::send(const QByteArray& datagram, const QHostAddress& address,
                                     std::uint16_t port, int interfaceIndex)
{
    if (m_socket->state() != QAbstractSocket::BoundState)
        return 0;
    qint64 sent = 0;
#ifdef Q_OS_WIN
    // Windows takes no interface with a broadcast datagram: the socket itself is held to the
    // interface (IP_UNICAST_IF), once per change of target, and while that fails nothing is
    // sent rather than something routed elsewhere.
    if (interfaceIndex != m_pinnedInterface) {
        if (native_platform::pinOutgoingInterface(m_socket->socketDescriptor(),
                                                  static_cast<unsigned long>(interfaceIndex))
            != native_platform::InterfacePin::pinned)
            return 0;
        m_pinnedInterface = interfaceIndex;
    }
    sent = m_socket->writeDatagram(datagram, address, port);
#else
    if (interfaceIndex == 0) {
        sent = m_socket->writeDatagram(datagram, address, port);
    } else {
        // Qt passes the index with the datagram (IP_PKTINFO on Linux): the kernel then sends
        // even the limited broadcast through that interface, and the socket needs no privilege
        // or device binding for it.
        QNetworkDatagram pinned(datagram, address, port);
        pinned.setInterfaceIndex(static_cast<uint>(interfaceIndex));
        sent = m_socket->writeDatagram(pinned);
    }
#endif
    return sent < 0 ? 0 : sent;
}

void UdpDatagramSocket::readPending()
{
    // Anyone on the network can keep this socket full. Draining it here would hold the thread's
    // event loop for as long as they like: no timer tick, so no broadcast, and no quit. A
    // bounded batch hands the loop back, and the next batch waits for a queued call rather
    // than for the next readyRead: Qt re-arms its read notifier on every read, and on Windows a
    // re-armed notifier posts a socket message at once, while Qt's posted events and timers
    // come through a WM_TIMER that Windows produces only when no other message is queued. A
    // readyRead left unread meanwhile makes Qt switch the notifier off until the next read, so
    // the queue empties and the queued call (and the broadcast's timer) gets its turn there too.
    if (m_batchQueued || m_socket->state() != QAbstractSocket::BoundState)
        return;
    if (!m_socket->hasPendingDatagrams()) {
        // A readiness seen before the last batch emptied the socket: without a read now, Qt
        // would keep its notifier off for good.
        rearm();
        return;
    }
    for (int read = 0; read < maxDatagramsPerTurn; ++read) {
        if (read > 0 && QThread::currentThread()->isInterruptionRequested())
            return;
        if (m_socket->state() != QAbstractSocket::BoundState || !m_socket->hasPendingDatagrams())
            return;
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            return;
        if (m_onDatagram)
            m_onDatagram(datagram.data());
    }
    if (m_socket->state() != QAbstractSocket::BoundState || !m_socket->hasPendingDatagrams())
        return;
    m_batchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_batchQueued = false;
            readPending();
        },
        Qt::QueuedConnection);
}

void UdpDatagramSocket::rearm()
{
    // Qt re-arms its read notifier on a read only. One that finds nothing is reported as a
    // TemporaryError, no fault of the socket; one that finds a datagram come in meanwhile
    // delivers it like any other (the buffer holds the largest UDP payload).
    QByteArray buffer(65536, Qt::Uninitialized);
    m_rearming = true;
    const qint64 size = m_socket->readDatagram(buffer.data(), buffer.size());
    m_rearming = false;
    if (size >= 0 && m_onDatagram) {
        buffer.truncate(size);
        m_onDatagram(buffer);
    }
}

void UdpDatagramSocket::handleError()
{
    if (m_rearming && m_socket->error() == QAbstractSocket::TemporaryError)
        return;
    const QString text = m_socket->errorString();
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->close();
    if (m_onError)
        m_onError(text);
}

} // namespace wifi_enroll
