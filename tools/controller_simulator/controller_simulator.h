// A stand-in for a controller in Setup Mode: it decodes the ESP-Touch broadcast that reaches
// its UDP port and answers the sender the way a provisioned device does.
#pragma once

#include "esptouch_decoder.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUdpSocket>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace controller_sim {

struct SimulatorOptions
{
    std::uint16_t port = 7001;
    std::array<std::uint8_t, 6> bssid{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    std::optional<std::array<std::uint8_t, 4>> ipAddress =
        std::array<std::uint8_t, 4>{192, 168, 1, 57};
    int answers = 3;
    std::optional<int> timeoutMs;
    bool keepRunning = false;
    // A controller whose answer is lost: after the first decode it sends nothing, takes this
    // address (with its prefix length) on `device`, as a joined controller would from the
    // router, and serves a small web page there until the process ends.
    struct SilentJoin
    {
        QString address; // "A.B.C.D"
        int prefixLength = 24;
        QString device;
    };
    std::optional<SilentJoin> joinSilently;
};

class BindError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ControllerSimulator : public QObject
{
    Q_OBJECT

public:
    explicit ControllerSimulator(const SimulatorOptions& options, QObject* parent = nullptr);

    // Binds the port and starts listening; throws BindError when the port cannot be had.
    void start();

signals:
    // The run is over and the process should end with this code.
    void finished(int exitCode);

private:
    void readDatagrams();
    void answer(const DecodedRequest& request, const QHostAddress& address, std::uint16_t port);
    void timeOut();
    void join();

    SimulatorOptions options;
    QUdpSocket socket;
    QTcpServer webServer;
    EspTouchDecoder decoder;
    int decodes = 0;
    bool done = false;
};

} // namespace controller_sim
