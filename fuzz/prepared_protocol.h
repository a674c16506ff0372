// A protocol object set up the way the worker sets it up before its first datagram, minus the
// network.
#pragma once

#include "datagram_socket.h"
#include "logger.h"
#include "protocols/esptouch.h"
#include "provisioning_request.h"

#include <memory>

namespace zel_fuzz {

class NullSocket final : public wifi_enroll::DatagramSocket
{
public:
    std::int64_t send(const QByteArray& datagram, const QHostAddress&, std::uint16_t, int) override
    {
        return datagram.size();
    }
};

inline wifi_enroll::EspTouch preparedProtocol(const wifi_enroll::ProvisioningRequest& request)
{
    wifi_enroll::EspTouch protocol;
    protocol.install(
        std::make_shared<NullSocket>(), request,
        wifi_enroll::Logger(QStringLiteral("wifi_enroll"), wifi_enroll::LogLevel::None));
    protocol.prepare();
    return protocol;
}

} // namespace zel_fuzz
