// The current scanner instance.
#include "wifi_scan_desktop_platform_interface.h"

#include <utility>

#include "wifi_scan_desktop_channel.h"

namespace wifi_scan_desktop {

namespace {

// Keeps the one scanner instance in a function-local static, creates the channel-backed default
// when the slot is empty, and lets setInstance swap it.
std::shared_ptr<WifiScanDesktopPlatform>& currentInstance()
{
    static std::shared_ptr<WifiScanDesktopPlatform> current;
    return current;
}

} // namespace

WifiScanDesktopPlatform& WifiScanDesktopPlatform::instance()
{
    auto& current = currentInstance();
    if (!current)
        current = std::make_shared<ChannelWifiScanDesktop>();
    return *current;
}

// Drops this slot's share of the old instance, so a reference obtained earlier from instance() may
// dangle afterwards.
void WifiScanDesktopPlatform::setInstance(std::shared_ptr<WifiScanDesktopPlatform> platform)
{
    currentInstance() = std::move(platform);
}

} // namespace wifi_scan_desktop
