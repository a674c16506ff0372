// The scanner instance that reaches the native scanner over the method channel.
#pragma once

#include "method_channel.h"
#include "wifi_scan_desktop_platform_interface.h"

namespace wifi_scan_desktop {

inline constexpr char scanChannelName[] = "get_available_networks";
inline constexpr char scanMethodName[] = "getAvailableNetworks";

class ChannelWifiScanDesktop : public WifiScanDesktopPlatform
{
public:
    ChannelWifiScanDesktop();

    // The native scanner's answer unchanged; an answer that is a value but not a text fails
    // with TypeError.
    QFuture<std::optional<QString>> getAvailableNetworks() override;

private:
    MethodChannel m_channel;
};

} // namespace wifi_scan_desktop
