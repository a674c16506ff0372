// Building and checking provisioning requests.
#include "provisioning_request.h"

#include <QStringList>

#include <stdexcept>

namespace wifi_enroll {

namespace {

// Builds a request from text and lets it out only once its sizes pass validation. Network name and
// password are held as UTF-8 bytes, so the limits count bytes, not characters.
std::vector<std::int8_t> toSignedBytes(const QByteArray& bytes)
{
    return std::vector<std::int8_t>(bytes.cbegin(), bytes.cend());
}

// Reads each colon-separated piece as hexadecimal, so "a4:0f" gives -92 and 15. A piece that does
// not parse becomes 0; the number of pieces is left for validate to check.
std::vector<std::int8_t> parseBssid(const QString& text)
{
    std::vector<std::int8_t> bytes;
    for (const QString& piece : text.split(QLatin1Char(':')))
        bytes.push_back(static_cast<std::int8_t>(piece.toInt(nullptr, 16)));
    return bytes;
}

} // namespace

ProvisioningRequest ProvisioningRequest::fromStrings(const QString& ssid, const QString& password)
{
    ProvisioningRequest request;
    request.m_ssid = toSignedBytes(ssid.toUtf8());
    request.m_bssid = parseBssid(QStringLiteral("00:00:00:00:00:00"));
    request.m_password = toSignedBytes(password.toUtf8());
    request.validate();
    return request;
}

// Fixed texts: callers match them exactly.
void ProvisioningRequest::validate() const
{
    // Seventeen two-byte letters make 34 bytes and are refused; an empty SSID passes.
    if (m_ssid.size() > 32)
        throw std::invalid_argument("SSID length is greater than 32");
    if (m_bssid.size() != 6) {
        throw std::invalid_argument("Invalid BSSID. Length should be 6. Got "
                                    + std::to_string(m_bssid.size()));
    }
    // Both bounds are inclusive: 8 and 64 bytes pass, 7 and 65 throw.
    if (m_password.size() < 8)
        throw std::invalid_argument("Minimum length of password is 8");
    if (m_password.size() > 64)
        throw std::invalid_argument("Password length is greater than 64");
}

} // namespace wifi_enroll
