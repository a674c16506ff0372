// What a provisioned device reports back: its BSSID and, when it sends one, its IPv4 address.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace wifi_enroll {

class ProvisioningResponse
{
public:
    using Bssid = std::array<std::uint8_t, 6>;
    using IpAddress = std::array<std::uint8_t, 4>;

    explicit ProvisioningResponse(const Bssid& bssid) : m_bssid(bssid) {}

    const Bssid& bssid() const { return m_bssid; }
    const std::optional<IpAddress>& ipAddress() const { return m_ipAddress; }
    // The same response carrying the given address; the decoder adds it before the response
    // leaves it.
    ProvisioningResponse withIpAddress(const IpAddress& address) const;

    QString bssidText() const;
    std::optional<QString> ipAddressText() const;
    QString toString() const;

    // Throws std::invalid_argument("Invalid BSSID") unless both sides hold six bytes.
    static bool bssidsAreEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

    // Responses are the same device when their BSSIDs match; the address plays no part.
    friend bool operator==(const ProvisioningResponse& left, const ProvisioningResponse& right)
    {
        return bssidsAreEqual(right.m_bssid, left.m_bssid);
    }

private:
    Bssid m_bssid;
    std::optional<IpAddress> m_ipAddress;
};

} // namespace wifi_enroll
