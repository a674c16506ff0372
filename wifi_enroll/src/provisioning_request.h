// What a controller in Setup Mode is to learn: network name, access point BSSID and password.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace wifi_enroll {

class ProvisioningRequest
{
public:
    // Throws std::invalid_argument when the request breaks one of the byte limits.
    static ProvisioningRequest fromStrings(const QString& ssid, const QString& password);

    const std::vector<std::int8_t>& ssid() const { return m_ssid; }
    const std::vector<std::int8_t>& bssid() const { return m_bssid; }
    const std::vector<std::int8_t>& password() const { return m_password; }
    const std::optional<std::vector<std::uint8_t>>& reservedData() const { return m_reservedData; }
    const std::optional<std::vector<std::uint8_t>>& encryptionKey() const
    {
        return m_encryptionKey;
    }

private:
    ProvisioningRequest() = default;
    void validate() const;

    std::vector<std::int8_t> m_ssid;
    std::vector<std::int8_t> m_bssid;
    std::vector<std::int8_t> m_password;
    std::optional<std::vector<std::uint8_t>> m_reservedData;
    std::optional<std::vector<std::uint8_t>> m_encryptionKey;
};

} // namespace wifi_enroll
