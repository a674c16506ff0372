// Transport, pacing, answer de-duplication and the byte operations of the encoding.
#include "protocol.h"

#include "crc.h"
#include "exceptions.h"

#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace wifi_enroll {

Protocol::Protocol(std::shared_ptr<const Clock> clock) : m_bottleneck(tightness, std::move(clock))
{}

const QHostAddress& Protocol::broadcastAddress()
{
    // Each octet is widened to quint32 first, because 255 << 24 does not fit in a signed 32-bit
    // int.
    static const QHostAddress address(quint32{255} << 24 | quint32{255} << 16 | quint32{255} << 8
                                      | quint32{255});
    return address;
}

std::int64_t Protocol::ms(const Clock& clock)
{
    const std::int64_t micros = clock.nowMicroseconds();
    // Rounds down on both sides of zero: -1 µs gives -1 ms, where plain division would give 0, and
    // -1000 µs still gives -1.
    return micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
}

std::int64_t Protocol::ms()
{
    return ms(*systemClock());
}

std::vector<int> Protocol::ports() const
{
    return {localPort};
}

// Must run before the first loop(), since send() reads the socket and the target stored here.
void Protocol::install(std::shared_ptr<DatagramSocket> socket, const ProvisioningRequest& request,
                       const Logger& logger, const BroadcastTarget& target)
{
    m_socket.set(std::move(socket));
    m_portIndex.set(0);
    m_request.set(request);
    m_logger.set(logger);
    m_target.set(target);
}

// Runs on each tick of the worker's timer; an exception that leaves it stops that timer and is
// reported as an event.
void Protocol::loop()
{
    sendBlock(m_bottleneck);
}

void Protocol::sendBlock(Bottleneck& bottleneck)
{
    bottleneck.flow([this] { sendNextBlock(); });
}

// Sends one block and moves on, starting over after the last: with three blocks the index runs 0,
// 1, 2, 0. An empty block list throws on the first call.
void Protocol::sendNextBlock()
{
    const std::int64_t i = m_blockIndex;
    m_blockIndex = i + 1;
    if (i < 0 || i >= static_cast<std::int64_t>(m_blocks.size()))
        throw std::out_of_range("Block index " + std::to_string(i) + " out of range");
    // A block is a datagram length, not content: the value 5 goes out as five zero bytes. The
    // result of send() is dropped, so a failed block is not retried before its next round.
    send(QByteArray(m_blocks[static_cast<std::size_t>(i)], '\0'));
    if (m_blockIndex >= static_cast<std::int64_t>(m_blocks.size()))
        m_blockIndex = 0;
}

std::int64_t Protocol::send(const QByteArray& data)
{
    const std::shared_ptr<DatagramSocket>& socket = m_socket.get();
    // A stopped worker may still be inside one last pass of its event loop: nothing may leave
    // once the provisioner has asked it to end.
    if (QThread::currentThread()->isInterruptionRequested())
        return 0;
    const BroadcastTarget& target = m_target.get();
    return socket->send(data, target.address, destinationPort, target.interfaceIndex);
}

// Answers count as the same when their BSSIDs match. The result is a copy, so it stays valid when
// m_responses grows.
std::optional<ProvisioningResponse>
Protocol::findResponse(const ProvisioningResponse& response) const
{
    for (const ProvisioningResponse& element : m_responses) {
        if (ProvisioningResponse::bssidsAreEqual(response.bssid(), element.bssid()))
            return element;
    }
    return std::nullopt;
}

ProvisioningResponse Protocol::addResponse(const ProvisioningResponse& response)
{
    // The worker calls findResponse() first and drops repeats quietly; this throw catches callers
    // that do not.
    if (const auto earlier = findResponse(response)) {
        // Fixed text: callers match it exactly.
        throw ProvisioningResponseAlreadyReceivedError(QStringLiteral("Response (")
                                                       + earlier->toString()
                                                       + QStringLiteral(") already received"));
    }
    m_responses.push_back(response);
    return response;
}

ProvisioningResponse Protocol::receive(std::span<const std::uint8_t> data) const
{
    if (data.size() < 7) {
        // Fixed text: callers match it exactly.
        throw InvalidProvisioningResponseDataException(
            QStringLiteral("Invalid data (") + payloadText(data)
            + QStringLiteral("). Length should be at least 7 elements"));
    }
    ProvisioningResponse::Bssid bssid{};
    // The byte at index 0 is skipped and anything after the BSSID is ignored. Nothing is recorded
    // here; that is left to addResponse().
    std::copy_n(data.begin() + 1, bssid.size(), bssid.begin());
    return ProvisioningResponse(bssid);
}

int Protocol::crc(std::span<const std::uint8_t> bytes)
{
    return Crc::calculate(bytes);
}

int Protocol::crc(std::span<const std::int8_t> bytes)
{
    return Crc::calculate(bytes);
}

// High nibble first: 0xA7 gives {0x0A, 0x07}. Bits above the low eight are dropped.
std::array<std::uint8_t, 2> Protocol::split8(int value)
{
    return {static_cast<std::uint8_t>((value & 0xF0) >> 4),
            static_cast<std::uint8_t>(value & 0x0F)};
}

// Reverses split8(): 0x0A and 0x07 give 0xA7.
int Protocol::merge8(int high, int low)
{
    return ((high << 4) | low) & 0xFF;
}

// Sets bit 8 above a byte, so 0x2B becomes 0x12B and inputs 0 to 255 map to 256 to 511.
int Protocol::merge16(int low)
{
    return (0x100 | low) & 0xFFFF;
}

QString payloadText(std::span<const std::uint8_t> data)
{
    return listText(data);
}

} // namespace wifi_enroll
