// One wireless network as the native scanner reported it.
#pragma once

#include <cstdint>
#include <optional>

#include <QJsonObject>
#include <QString>

namespace wifi_scan_desktop {

// A plain record: build it with designated initializers in this order. Every member has an
// initializer, so what is left out is absent (false for the two flags) without GCC's
// missing-initializer warning.
struct WifiInfo
{
    std::optional<QString> authAlgorithm{};
    std::optional<QString> bssNetworkType{};
    bool connectable = false;
    std::optional<QString> defaultCipherAlgorithm{};
    std::optional<QString> flags{};
    std::optional<std::int64_t> numberOfBssid{};
    std::optional<std::int64_t> numberOfPhyTypesSupported{};
    std::optional<QString> profileName{};
    std::optional<std::int64_t> rssi{};
    std::optional<QString> ssid{};
    bool securityEnabled = false;
    std::optional<std::int64_t> signalQuality{};

    // Fills the record from one element of the scanner's answer; throws TypeError when a text
    // or integer key holds something other than a string.
    static WifiInfo fromJson(const QJsonObject& json);

    friend bool operator==(const WifiInfo&, const WifiInfo&) = default;
};

// The integer form of the scanner's answer: an optional sign, then decimal digits or "0x" and
// hexadecimal digits, white space at both ends allowed, within the signed 64-bit range.
// Anything else gives nothing.
std::optional<std::int64_t> parseInteger(const QString& text);

} // namespace wifi_scan_desktop
