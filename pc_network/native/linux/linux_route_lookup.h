// Linux adapters by interface index, as the route lookup and the snapshot source name them.
#pragma once

#include "network_snapshot.h"

namespace pc_network {

// The adapter with that index and its IPv4 addresses; an adapter known by its index only when
// it went away between the kernel's answer and this read.
Adapter adapterWithIndex(int index);

} // namespace pc_network
