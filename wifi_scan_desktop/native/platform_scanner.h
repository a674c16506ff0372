// The native scanner of the platform this program was built for, as the handler that the
// channel "get_available_networks" starts out with.
#pragma once

#include "method_channel.h"

namespace wifi_scan_desktop {

// Empty where the platform has no scanner; the channel then answers with an error.
MethodHandler platformScannerHandler();

} // namespace wifi_scan_desktop
