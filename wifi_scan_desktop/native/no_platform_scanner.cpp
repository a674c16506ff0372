// Platforms without a native scanner: the channel stays empty.
#include "native/platform_scanner.h"

namespace wifi_scan_desktop {

MethodHandler platformScannerHandler()
{
    return {};
}

std::chrono::milliseconds platformScanTimeout()
{
    return std::chrono::milliseconds(0);
}

} // namespace wifi_scan_desktop
