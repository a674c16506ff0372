// What NetworkManager reports of access points, turned into the scanner's JSON answer in the
// Windows WLAN scanner's terms. No D-Bus calls here: the scanner reads, these functions decide.
//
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

#include <vector>

#include <QByteArray>
#include <QDBusError>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace wifi_scan_desktop {

// One access point's properties as NetworkManager gives them (org.freedesktop.NetworkManager.
// AccessPoint): Flags is NM80211ApFlags, WpaFlags and RsnFlags are NM80211ApSecurityFlags,
// Mode is NM80211Mode.
struct AccessPoint
{
    QString path;
    QByteArray ssid;
    uint strength = 0;
    uint flags = 0;
    uint wpaFlags = 0;
    uint rsnFlags = 0;
    uint mode = 0;
};

// The names that the Windows scanner gives its DOT11_AUTH_ALGORITHM and DOT11_CIPHER_ALGORITHM
// values.
struct Security
{
    QString authAlgorithm;
    QString cipherAlgorithm;
    bool enabled = false;

    friend bool operator==(const Security&, const Security&) = default;
};

// The access points of one device that share SSID bytes, mode and security.
struct Network
{
    QByteArray ssid;
    uint mode = 0;
    Security security;
    uint bestStrength = 0;
    int accessPoints = 0;
    bool connected = false;
};

// A saved wireless connection (its connection.id and 802-11-wireless.ssid).
struct SavedProfile
{
    QByteArray ssid;
    QString name;
};

// Chosen from what the access point advertises, strongest key management first.
Security securityOf(const AccessPoint& accessPoint);

// "Infrastructure" (infrastructure or access point mode), "Independent" (ad-hoc), else "Any".
QString bssNetworkType(uint mode);

// The RSSI in dBm that Windows would report for a NetworkManager Strength (0-100).
int estimatedRssi(uint strength);

// One network per SSID bytes, mode and security, in the order of each one's first access
// point. An empty activePath matches no access point.
std::vector<Network> groupNetworks(const QList<AccessPoint>& accessPoints,
                                   const QString& activePath);

// One element of the answer. The profile is the first saved one with the network's SSID bytes;
// a hidden network (empty SSID) has none.
QJsonObject networkJson(const Network& network, const QList<SavedProfile>& profiles);

// The answer text: compact JSON, one element per network, in the given order.
QString answerText(const std::vector<Network>& networks, const QList<SavedProfile>& profiles);

// What the user reads when NetworkManager cannot be asked for its devices.
QString unreachableMessage(const QDBusError& error);

// What the user reads when there is no system bus to reach NetworkManager on.
QString noSystemBusMessage(const QDBusError& error);

} // namespace wifi_scan_desktop
