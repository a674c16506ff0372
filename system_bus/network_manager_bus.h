// NetworkManager on the system bus: its service, object paths and interfaces, and the values of
// its API's enums and flags as NetworkManager's headers define them (NMDeviceType,
// NMDeviceState, NMActiveConnectionState, NM80211ApFlags, NM80211ApSecurityFlags, NM80211Mode).
// Calls go through BusCalls:
//
//   const system_bus::BusCalls calls(QDBusConnection::systemBus(),
//                                    system_bus::network_manager::service, timeout);
//   calls.call(network_manager::settingsPath, network_manager::settingsInterface,
//              QStringLiteral("ListConnections"));
#pragma once

#include <QString>

#include "bus_calls.h"

namespace system_bus::network_manager {

inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString connectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
inline const QString wirelessInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
inline const QString accessPointInterface =
    QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
inline const QString activeConnectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");

// NMDeviceType
constexpr uint wifiDeviceType = 2;
// NMDeviceState
constexpr uint deviceActivated = 100;
// NMActiveConnectionState
constexpr uint connectionActivated = 2;

// NM80211ApFlags
namespace ap_flags {
constexpr uint privacy = 0x1;
} // namespace ap_flags

// NM80211ApSecurityFlags: the pairwise and group ciphers and the key management an access point
// offers, in its WpaFlags and RsnFlags.
namespace ap_security {
constexpr uint pairWep40 = 0x1;
constexpr uint pairWep104 = 0x2;
constexpr uint pairTkip = 0x4;
constexpr uint pairCcmp = 0x8;
constexpr uint groupTkip = 0x40;
constexpr uint groupCcmp = 0x80;
constexpr uint keyManagementPsk = 0x100;
constexpr uint keyManagement8021x = 0x200;
constexpr uint keyManagementSae = 0x400;
constexpr uint keyManagementOwe = 0x800;
constexpr uint keyManagementOweTransition = 0x1000;
constexpr uint keyManagementSuiteB192 = 0x2000;
} // namespace ap_security

// NM80211Mode
namespace wifi_mode {
constexpr uint adhoc = 1;
constexpr uint infrastructure = 2;
constexpr uint accessPoint = 3;
} // namespace wifi_mode

} // namespace system_bus::network_manager
