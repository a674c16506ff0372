// Lists the visible wireless networks through NetworkManager's D-Bus API and writes them as
// the scanner's JSON answer, one entry per network as the Windows WLAN API would list it.
// Access points of one device with the same SSID bytes, mode and security make one network:
//   SSID            the SSID bytes as UTF-8, invalid bytes as U+FFFD ("" when hidden)
//   SignalQuality   the highest Strength (0-100) of its access points
//   RSSI            estimated from that strength (NetworkManager maps -90..-20 dBm to 0..100)
//   NumberOfBSSID   how many access points it has
//   BSSNetworkType  "Infrastructure" (mode infra or AP), "Independent" (ad-hoc), else "Any"
//   SecurityEnabled, AuthAlgorithm, DefaultCipherAlgorithm
//                   from Flags, WpaFlags and RsnFlags, in the Windows scanner's names
//   ProfileName     connection.id of a saved connection with that SSID
//   Flags           1 when the device's active access point is one of them, 2 with a profile
//   Connectable     always "Yes": NetworkManager has nothing like Windows' reasons for not
//                   being able to connect
// NumberOfPHYTypesSupported is left out: NetworkManager does not report PHY types.
#pragma once

#include <chrono>
#include <stdexcept>

#include <QDBusConnection>
#include <QString>

namespace wifi_scan_desktop {

// A scan that cannot be made; the text tells the user what is wrong.
class NativeScanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NetworkManagerScanner {
public:
    struct Options {
        // How long a requested scan may take before the networks NetworkManager already
        // knows are reported instead.
        std::chrono::milliseconds scanTimeout{5000};
        // Bound on each D-Bus call, so that a stuck NetworkManager cannot hold the scan.
        std::chrono::milliseconds callTimeout{5000};
    };

    explicit NetworkManagerScanner(QDBusConnection bus);
    NetworkManagerScanner(QDBusConnection bus, Options options);

    // Blocks for up to scanTimeout plus the calls, so it runs on a worker thread (it needs
    // that thread's event loop for NetworkManager's signals). Throws NativeScanError.
    QString scan() const;

private:
    QDBusConnection bus;
    Options options;
};

} // namespace wifi_scan_desktop
