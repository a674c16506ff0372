// The kernel's own answer to "which adapter does a datagram to this address leave through?",
// policy routing included: never a reading of the main routing table's metrics.
#pragma once

#include "lan_route.h"
#include "network_snapshot.h"

#include <cstdint>
#include <optional>

namespace pc_network {

// An address off every local network (1.1.1.1): the adapter towards it is the one of the default
// route. Only the kernel's routing decision is asked for; nothing is ever sent there.
constexpr std::uint32_t defaultRouteProbe = 0x01010101;
// The limited broadcast, 255.255.255.255: the way the setup broadcast would leave unpinned.
constexpr std::uint32_t limitedBroadcastProbe = 0xFFFFFFFF;

// The adapter with its IPv4 addresses; absent when there is no route or it cannot be asked.
std::optional<Adapter> adapterTowards(std::uint32_t address);

// The adapter of that name (Linux interface name, or Windows adapter name or friendly name).
std::optional<Adapter> adapterNamed(const QString& name);

// Every adapter of this PC with its link type and state, as the system lists them now.
std::vector<Adapter> allAdapters();

// The adapter towards `address` and every adapter, both read now (a few milliseconds).
KernelView kernelViewTowards(std::uint32_t address);

} // namespace pc_network
