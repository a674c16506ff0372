// The worker's UDP socket, behind an interface so that the protocol can be tested without one.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QUdpSocket;

namespace wifi_enroll {

class DatagramSocket
{
public:
    virtual ~DatagramSocket() = default;
    // Returns the number of bytes sent: 0 when the socket is closed or closing or the send failed.
    // A non-zero interfaceIndex makes the datagram leave through that interface whatever the
    // routing table says.
    virtual std::int64_t send(const QByteArray& datagram, const QHostAddress& address,
                              std::uint16_t port, int interfaceIndex) = 0;
};

// A QUdpSocket bound to 0.0.0.0 with address reuse allowed and port reuse off. Lives on, and is
// used from, the thread that made it.
class UdpDatagramSocket final : public QObject, public DatagramSocket
{
    Q_OBJECT
public:
    using DatagramHandler = std::function<void(const QByteArray& payload)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    explicit UdpDatagramSocket(QObject* parent = nullptr);
    ~UdpDatagramSocket() override;

    // Throws SocketError with Qt's error text when the port cannot be bound.
    void bind(std::uint16_t port);
    // Each datagram goes to onDatagram; the first socket error goes to onError and closes the
    // socket (cancel-on-error), so nothing is read or sent after it. At most
    // maxDatagramsPerTurn are read per turn of the event loop; the rest follow in later turns.
    void listen(DatagramHandler onDatagram, ErrorHandler onError);

    static constexpr int maxDatagramsPerTurn = 16;

    std::int64_t send(const QByteArray& datagram, const QHostAddress& address, std::uint16_t port,
                      int interfaceIndex) override;

private:
    void readPending();
    void rearm();
    void handleError();

    QUdpSocket* m_socket;
    // Windows: the interface the socket is held to (0: none).
    int m_pinnedInterface = 0;
    DatagramHandler m_onDatagram;
    ErrorHandler m_onError;
    // A full batch was read and the next one waits for a turn of the event loop.
    bool m_batchQueued = false;
    // A read that only re-arms Qt's notifier is under way: its "nothing to read" is no error.
    bool m_rearming = false;
};

class SocketError : public std::exception
{
public:
    explicit SocketError(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) {}
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

} // namespace wifi_enroll
