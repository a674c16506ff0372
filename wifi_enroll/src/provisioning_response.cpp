// Text forms and comparison of device answers.
#include "provisioning_response.h"

#include <QStringList>

#include <stdexcept>

namespace wifi_enroll {

// Gives device answers their text forms and the BSSID comparison behind operator==. The address is
// optional throughout: it is added on a copy, and the text leaves it out when absent.
ProvisioningResponse ProvisioningResponse::withIpAddress(const IpAddress& address) const
{
    ProvisioningResponse copy = *this;
    copy.m_ipAddress = address;
    return copy;
}

QString ProvisioningResponse::bssidText() const
{
    QStringList pieces;
    // Two digits with zero fill keep every byte the same width: 10 becomes "0a", not "a".
    for (std::uint8_t byte : m_bssid)
        pieces << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    return pieces.join(QLatin1Char(':'));
}

std::optional<QString> ProvisioningResponse::ipAddressText() const
{
    // No address yields nullopt rather than an empty string, which lets toString drop the whole ",
    // ip=" part.
    if (!m_ipAddress)
        return std::nullopt;
    QStringList pieces;
    for (std::uint8_t byte : *m_ipAddress)
        pieces << QString::number(byte);
    return pieces.join(QLatin1Char('.'));
}

// Fixed form: callers and log readers match it exactly.
QString ProvisioningResponse::toString() const
{
    QString text = QStringLiteral("bssid=") + bssidText();
    if (const auto address = ipAddressText())
        text += QStringLiteral(", ip=") + *address;
    return text;
}

bool ProvisioningResponse::bssidsAreEqual(std::span<const std::uint8_t> a,
                                          std::span<const std::uint8_t> b)
{
    // Fixed text: callers match it exactly.
    if (a.size() != 6 || b.size() != 6)
        throw std::invalid_argument("Invalid BSSID");
    // Spans carry their length only at run time, so the size check must come before these six
    // reads.
    for (std::size_t i = 0; i < 6; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace wifi_enroll
