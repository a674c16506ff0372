// The network scan client: asks the current scanner instance for the visible networks and
// turns its JSON answer into WifiInfo records.
//
// The whole way of a scan, from the caller down and back:
//   WifiScanDesktop::getAvailableNetworks()              (this file; UI thread)
//   -> WifiScanDesktopPlatform::instance()               (wifi_scan_desktop_platform_interface)
//      .getAvailableNetworks(), made on first use as a ChannelWifiScanDesktop
//   -> MethodChannel "get_available_networks",           (wifi_scan_desktop_channel,
//      method "getAvailableNetworks", no arguments        method_channel)
//   -> the handler registered there: the platform's native scanner (native/platform_scanner.h),
//      run on the shared WorkerPool (common/worker_pool.h): NetworkManager over D-Bus on Linux
//      (native/linux, its calls through system_bus), the WLAN API on Windows (native/windows,
//      its handles and values from native_platform)
//   <- its answer: JSON text, an array of objects whose values are strings, or no value
//   <- back on the UI thread, networksFromJson() turns that text into WifiInfo records.
// The platform interface with its one current instance, the channel with its two names and
// the JSON text that the native scanner answers with are the contract between the app and
// the native side, and they stay as they are: a new scanner plugs in behind the channel and
// answers in that JSON, it does not change the layers above.
#pragma once

#include <optional>

#include <QFuture>
#include <QList>
#include <QString>

#include "scan_exceptions.h"
#include "wifi_info.h"

namespace wifi_scan_desktop {

class WifiScanDesktop
{
public:
    // One record per element of the answer, in its order. Fails with the channel's error,
    // TypeError, GeneralException("Unknown error occurred") or FormatException; never yields
    // a partial list. The result may in principle be absent, so callers check it.
    QFuture<std::optional<QList<WifiInfo>>> getAvailableNetworks() const;

    // The conversion of one answer text, all or nothing.
    static QList<WifiInfo> networksFromJson(const QString& answer);
};

} // namespace wifi_scan_desktop
