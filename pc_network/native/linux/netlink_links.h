// The kernel's facts about every link (RTM_GETLINK dump): its ARP hardware type, flags and the
// link kind the kernel names, plus whether sysfs shows it as a radio.
#pragma once

#include "adapter_link.h"
#include "native/linux/netlink_socket.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

namespace pc_network::netlink {

struct LinkRecord
{
    LinuxLinkFacts facts;
    QString name;
};

// Reads one batch of the dump's answer into `links` (by interface index).
DumpProgress parseLinkDump(std::span<const std::byte> batch, std::uint32_t sequence,
                           std::map<int, LinkRecord>& links);

// Every link, bounded in time; empty when the kernel cannot be asked.
std::map<int, LinkRecord> readLinks();

} // namespace pc_network::netlink
