// One provisioning run on the worker thread: the socket, the request, the datagram lengths to
// cycle through and the answers accepted so far.
#pragma once

#include "bottleneck.h"
#include "broadcast_target.h"
#include "datagram_socket.h"
#include "logger.h"
#include "provisioning_request.h"
#include "provisioning_response.h"
#include "set_once.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace wifi_enroll {

class Protocol
{
public:
    static constexpr std::uint16_t localPort = 18266;
    static constexpr std::uint16_t destinationPort = 7001;
    static constexpr int tightness = 15;

    virtual ~Protocol() = default;

    // The address the encoding names; where the datagrams actually go is the target's address.
    static const QHostAddress& broadcastAddress();
    // Wall-clock milliseconds since the epoch, rounded towards negative infinity.
    static std::int64_t ms(const Clock& clock);
    static std::int64_t ms();

    // A new list at every read.
    std::vector<int> ports() const;

    // Hands over the bound socket, the request, the logger and where the datagrams go; a second
    // call throws LateInitializationError and changes nothing.
    void install(std::shared_ptr<DatagramSocket> socket, const ProvisioningRequest& request,
                 const Logger& logger, const BroadcastTarget& target = {});

    int portIndex() const { return m_portIndex.get(); }
    const ProvisioningRequest& request() const { return m_request.get(); }
    const Logger& logger() const { return m_logger.get(); }
    const BroadcastTarget& target() const { return m_target.get(); }
    Bottleneck& bottleneck() { return m_bottleneck; }
    const std::vector<int>& blocks() const { return m_blocks; }
    std::int64_t blockIndex() const { return m_blockIndex; }
    const std::vector<ProvisioningResponse>& responses() const { return m_responses; }

    void loop();
    void sendBlock(Bottleneck& bottleneck);
    std::int64_t send(const QByteArray& data);

    std::optional<ProvisioningResponse> findResponse(const ProvisioningResponse& response) const;
    ProvisioningResponse addResponse(const ProvisioningResponse& response);

    virtual ProvisioningResponse receive(std::span<const std::uint8_t> data) const;
    virtual QString toString() const = 0;

    static int crc(std::span<const std::uint8_t> bytes);
    static int crc(std::span<const std::int8_t> bytes);
    static std::array<std::uint8_t, 2> split8(int value);
    static int merge8(int high, int low);
    static int merge16(int low);

protected:
    explicit Protocol(std::shared_ptr<const Clock> clock = systemClock());
    Protocol(const Protocol&) = default;
    Protocol& operator=(const Protocol&) = default;

    std::vector<int>& mutableBlocks() { return m_blocks; }

private:
    void sendNextBlock();

    SetOnce<std::shared_ptr<DatagramSocket>> m_socket{"socket"};
    SetOnce<int> m_portIndex{"portIndex"};
    SetOnce<ProvisioningRequest> m_request{"request"};
    Bottleneck m_bottleneck;
    SetOnce<Logger> m_logger{"logger"};
    SetOnce<BroadcastTarget> m_target{"target"};
    std::vector<int> m_blocks;
    std::int64_t m_blockIndex = 0;
    std::vector<ProvisioningResponse> m_responses;
};

// The payload of an answer datagram as error messages show it: [1, 2, 3].
QString payloadText(std::span<const std::uint8_t> data);

} // namespace wifi_enroll
