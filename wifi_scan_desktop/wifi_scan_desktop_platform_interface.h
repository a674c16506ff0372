// The scanner seam: whatever yields the native scanner's raw answer.
#pragma once

#include <memory>
#include <optional>

#include <QFuture>
#include <QString>

namespace wifi_scan_desktop {

class WifiScanDesktopPlatform
{
public:
    virtual ~WifiScanDesktopPlatform() = default;

    // The scanner's answer as JSON text, or nothing when it answered without a value.
    // Failures travel in the future.
    virtual QFuture<std::optional<QString>> getAvailableNetworks() = 0;

    // The process-wide current instance, made as a ChannelWifiScanDesktop on first use.
    // Used from the UI thread only.
    static WifiScanDesktopPlatform& instance();

    // Replaces the current instance; tests put a fake here. A null pointer brings back the
    // default on the next use.
    static void setInstance(std::shared_ptr<WifiScanDesktopPlatform> platform);

protected:
    WifiScanDesktopPlatform() = default;
    WifiScanDesktopPlatform(const WifiScanDesktopPlatform&) = default;
    WifiScanDesktopPlatform& operator=(const WifiScanDesktopPlatform&) = default;
};

} // namespace wifi_scan_desktop
