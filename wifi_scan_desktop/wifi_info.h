// One wireless network as the native scanner reported it.
#pragma once

#include <cstdint>
#include <optional>

#include <QJsonObject>
#include <QString>

namespace wifi_scan_desktop {

class WifiInfo {
public:
    using Text = std::optional<QString>;
    using Integer = std::optional<std::int64_t>;

    WifiInfo(Text authAlgorithm, Text bssNetworkType, bool connectable, Text defaultCipherAlgorithm,
             Text flags, Integer numberOfBssid, Integer numberOfPhyTypesSupported, Text profileName,
             Integer rssi, Text ssid, bool securityEnabled, Integer signalQuality);

    // Fills the record from one element of the scanner's answer; throws TypeError when a text
    // or integer key holds something other than a string.
    static WifiInfo fromJson(const QJsonObject& json);

    const Text& authAlgorithm() const { return authAlgorithmValue; }
    const Text& bssNetworkType() const { return bssNetworkTypeValue; }
    bool connectable() const { return connectableValue; }
    const Text& defaultCipherAlgorithm() const { return defaultCipherAlgorithmValue; }
    const Text& flags() const { return flagsValue; }
    Integer numberOfBssid() const { return numberOfBssidValue; }
    Integer numberOfPhyTypesSupported() const { return numberOfPhyTypesSupportedValue; }
    const Text& profileName() const { return profileNameValue; }
    Integer rssi() const { return rssiValue; }
    const Text& ssid() const { return ssidValue; }
    bool securityEnabled() const { return securityEnabledValue; }
    Integer signalQuality() const { return signalQualityValue; }

    friend bool operator==(const WifiInfo&, const WifiInfo&) = default;

private:
    Text authAlgorithmValue;
    Text bssNetworkTypeValue;
    bool connectableValue;
    Text defaultCipherAlgorithmValue;
    Text flagsValue;
    Integer numberOfBssidValue;
    Integer numberOfPhyTypesSupportedValue;
    Text profileNameValue;
    Integer rssiValue;
    Text ssidValue;
    bool securityEnabledValue;
    Integer signalQualityValue;
};

// The integer form of the scanner's answer: an optional sign, then decimal digits or "0x" and
// hexadecimal digits, white space at both ends allowed, within the signed 64-bit range.
// Anything else gives nothing.
std::optional<std::int64_t> parseInteger(const QString& text);

} // namespace wifi_scan_desktop
