// The system's IPv4 neighbour table (ARP cache) of one adapter: which hardware address answers
// for which address there. Read on Linux over netlink, on Windows through IP Helper.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pc_network {

using MacAddress = std::array<std::uint8_t, 6>;

// "aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF" or "aabbccddeeff", any case; absent for anything else.
std::optional<MacAddress> parseMacAddress(QStringView text);

// Lower-case hex pairs joined by ':', as the provisioning answer's BSSID is shown.
QString macAddressText(const MacAddress& mac);

enum class NeighbourState {
    incomplete, // being resolved: no hardware address yet
    reachable,
    stale, // known, but not confirmed lately: the host may have gone
    delay,
    probe,
    failed, // resolution gave up
    noArp,
    permanent,
    unknown,
};

struct NeighbourEntry
{
    std::uint32_t address = 0; // host order
    MacAddress mac{};
    NeighbourState state = NeighbourState::unknown;

    friend bool operator==(const NeighbourEntry&, const NeighbourEntry&) = default;
};

// True when the entry names a hardware address that the system still uses for the address:
// neither still resolving nor given up.
bool holdsHardwareAddress(const NeighbourEntry& entry);

class NeighbourTable
{
public:
    virtual ~NeighbourTable() = default;
    // The entries of that adapter that carry a hardware address. Quick (one request to the
    // kernel, bounded in time); never throws: an unreadable table is an empty one.
    virtual std::vector<NeighbourEntry> read(int interfaceIndex) = 0;
};

// This platform's table; one that is always empty where there is no reader.
std::unique_ptr<NeighbourTable> systemNeighbourTable();

} // namespace pc_network
