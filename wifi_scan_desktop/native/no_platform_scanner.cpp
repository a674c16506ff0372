// Platforms without a native scanner: the channel stays empty.
#include "native/platform_scanner.h"

namespace wifi_scan_desktop {

MethodHandler platformScannerHandler()
{
    return {};
}

} // namespace wifi_scan_desktop
