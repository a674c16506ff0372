// The native scanner of the platform this program was built for, as the handler that the
// channel "get_available_networks" starts out with.
#pragma once

#include <chrono>

#include "method_channel.h"

namespace wifi_scan_desktop {

// Empty where the platform has no scanner; the channel then answers with an error.
MethodHandler platformScannerHandler();

// How long that scanner waits for a fresh scan before it answers with what the system already
// knows; the application's exit waits no longer for a scan.
std::chrono::milliseconds platformScanTimeout();

} // namespace wifi_scan_desktop
