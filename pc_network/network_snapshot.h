// What this PC's own network looks like to a guided setup: its WiFi adapter and the network it
// is joined to, the adapter that the limited broadcast leaves through, VPNs, the network's
// profile and the firewall. Read by a platform source; judged by the pure functions beside it.
#pragma once

#include "adapter_link.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pc_network {

// One IPv4 address of an adapter with its on-link prefix length.
struct Ipv4Interface
{
    std::uint32_t address = 0; // host order
    int prefixLength = 32;

    friend bool operator==(const Ipv4Interface&, const Ipv4Interface&) = default;
};

struct Adapter
{
    // Linux: the interface name ("wlan0"). Windows: the adapter name, which for a WiFi adapter
    // is its WLAN interface GUID.
    QString name;
    // What the user knows it as (Windows' friendly name; the interface name on Linux).
    QString displayName;
    int index = 0;
    // In the order the system lists them: the first one is the primary address.
    std::vector<Ipv4Interface> ipv4;
    // Read from the system with the adapter; `unknown` is never trusted with our datagrams.
    LinkType link = LinkType::unknown;
    // Up with a carrier (Linux IFF_RUNNING; Windows IfOperStatusUp).
    bool up = false;

    friend bool operator==(const Adapter&, const Adapter&) = default;
};

enum class NetworkProfile { unknown, publicNetwork, privateNetwork, domainNetwork };

// What the firewall does to the controller's answer on UDP 18266. `unknown` when it cannot be
// read at all; `mayBlock` when a firewall may be there but its rules cannot be read by this
// process (never claim a closed port that we could not see).
enum class FirewallVerdict { unknown, mayBlock, open, closed };

struct WifiLink
{
    Adapter adapter;
    bool connected = false;
    // The network's name as the radio carries it (any bytes).
    QByteArray ssid;
    // Of the access point the adapter is associated with; 0 when not known.
    int frequencyMHz = 0;
    // The network admits WPA3 (SAE) only, which the controller cannot join.
    bool wpa3Only = false;

    friend bool operator==(const WifiLink&, const WifiLink&) = default;
};

struct NetworkSnapshot
{
    // Absent: this PC has no WiFi adapter.
    std::optional<WifiLink> wifi;
    // The adapter the system sends a datagram for 255.255.255.255 through, as the kernel (not
    // the main routing table) decides it. Absent: no route at all, or not known.
    std::optional<Adapter> limitedBroadcastAdapter;
    // Names of the VPN connections that are up.
    std::vector<QString> vpns;
    NetworkProfile profile = NetworkProfile::unknown;
    FirewallVerdict firewall = FirewallVerdict::unknown;
    // False when the source could not read the system at all: then nothing is claimed.
    bool read = false;
    // False when the WiFi adapters could not be asked (Linux without NetworkManager): an absent
    // `wifi` then does not mean that this PC has no WiFi adapter.
    bool wifiKnown = true;

    friend bool operator==(const NetworkSnapshot&, const NetworkSnapshot&) = default;
};

enum class Band { unknown, band2_4GHz, band5GHz, band6GHz };

Band bandOf(int frequencyMHz);

// True when the WiFi adapter is also the one the limited broadcast leaves through (compared by
// index, then by name).
bool wifiCarriesLimitedBroadcast(const NetworkSnapshot& snapshot);

} // namespace pc_network
