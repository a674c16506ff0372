// Lists the visible wireless networks through the Windows WLAN API and writes them as the
// scanner's JSON answer. Plain C++ without Qt, so that it cross-builds and runs under test
// with mingw-w64 and wine.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace wifi_scan_desktop {

// A scan that cannot be made; the text tells the user what to do about it.
class WlanScanError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How long a scan waits for Windows to report its interfaces' scans done.
inline constexpr std::chrono::milliseconds wlanScanTimeout{4000};

// Each WLAN_AVAILABLE_NETWORK becomes one object: ProfileName (strProfileName, left out when
// empty), SSID (dot11Ssid as UTF-8, invalid bytes as U+FFFD), BSSNetworkType, NumberOfBSSID,
// Connectable, NumberOfPHYTypesSupported, SignalQuality (wlanSignalQuality), SecurityEnabled,
// AuthAlgorithm, DefaultCipherAlgorithm (enum values by name) and Flags (dwFlags in decimal);
// RSSI is the best lRssi of WlanGetNetworkBssList for that network, left out when it has none.
//
// Requests a fresh scan on every wireless interface, waits until each reports it done or
// failed (or the time-out passes), and returns the available networks of all interfaces as
// UTF-8 JSON text. Blocks, so it runs on a worker thread. Throws WlanScanError.
std::string scanWlanNetworks(std::chrono::milliseconds scanTimeout = wlanScanTimeout);

} // namespace wifi_scan_desktop
