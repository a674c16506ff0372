// This PC's own network as Win32 reports it: the WLAN API's current connection, IP Helper's
// adapters and best interface, the Network List Manager and the firewall's rules. Plain C++
// without Qt, so that it cross-builds with mingw-w64 and runs under test with wine.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc_network::win32 {

struct AdapterAddress
{
    std::uint32_t address = 0; // host order
    int prefixLength = 32;

    friend bool operator==(const AdapterAddress&, const AdapterAddress&) = default;
};

struct AdapterInfo
{
    // AdapterName: for a WiFi adapter its WLAN interface GUID, "{XXXXXXXX-...}".
    std::string name;
    std::wstring friendlyName;
    // What the driver calls itself ("Intel(R) Wi-Fi 6 AX201", "TAP-Windows Adapter V9").
    std::wstring description;
    unsigned long index = 0;
    unsigned long type = 0; // IFTYPE
    bool up = false;
    // In the order IP Helper lists them: the first is the primary address.
    std::vector<AdapterAddress> ipv4;

    friend bool operator==(const AdapterInfo&, const AdapterInfo&) = default;
};

enum class Category { unknown, publicNetwork, privateNetwork, domainNetwork };

enum class PortVerdict { unknown, open, closed };

struct WifiState
{
    AdapterInfo adapter;
    bool connected = false;
    std::string ssid; // bytes as the radio carries them
    int frequencyMHz = 0; // 0: not known
    bool wpa3Only = false;

    friend bool operator==(const WifiState&, const WifiState&) = default;
};

struct ProbeResult
{
    std::optional<WifiState> wifi; // absent: no WiFi adapter
    std::optional<AdapterInfo> limitedBroadcastAdapter;
    std::vector<std::wstring> vpns; // friendly names
    Category category = Category::unknown;
    PortVerdict firewall = PortVerdict::unknown;
    bool read = false;

    friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

// The category (Public, Private, Domain) of the network an adapter is connected to.
class NetworkCategoryReader
{
public:
    virtual ~NetworkCategoryReader() = default;
    virtual Category categoryOf(const std::string& adapterName) = 0;
};

// Whether the firewall admits inbound UDP to a local port on the profile of that category
// (unknown category: on the profiles in force now).
class FirewallRuleReader
{
public:
    virtual ~FirewallRuleReader() = default;
    virtual PortVerdict inboundUdp(std::uint16_t port, Category category) = 0;
};

// Through INetworkListManager; unknown when COM or the adapter's connection cannot be found.
std::unique_ptr<NetworkCategoryReader> networkListManagerReader();
// Through INetFwPolicy2; unknown on any failure (E_NOTIMPL under wine).
std::unique_ptr<FirewallRuleReader> firewallPolicyReader();

// The controller answers on this port.
inline constexpr std::uint16_t answerPort = 18266;

// The services the probe asks besides IP Helper.
struct ProbeServices
{
    std::shared_ptr<NetworkCategoryReader> categories;
    std::shared_ptr<FirewallRuleReader> firewall;
    // WLAN AutoConfig, the category and the firewall are each asked on a thread of their own and
    // given up after this long: a hung service leaves its part unknown (WLAN: nothing is read)
    // rather than the read hanging. While a given-up call still hangs, that service is not asked
    // again.
    std::chrono::milliseconds deadline{2000};
};

// Blocks for a few system calls, each bounded by the deadline; never throws for what the system
// answers.
ProbeResult probeNetwork(const ProbeServices& services);

// IPv4 adapters in IP Helper's order; empty when it cannot be asked.
std::vector<AdapterInfo> listAdapters();

// The interface index that a datagram to this address (host order) leaves through.
std::optional<unsigned long> bestInterfaceTowards(std::uint32_t address);

// By adapter name (GUIDs compared without regard to case) or by friendly name.
std::optional<AdapterInfo> adapterNamed(const std::vector<AdapterInfo>& adapters,
                                        std::wstring_view name);

// The adapters counted as VPNs: up, of a tunnel, PPP or virtual (Wintun) type, with an IPv4
// address. Names are left out of it: users rename adapters freely.
std::vector<std::wstring> vpnNames(const std::vector<AdapterInfo>& adapters);

// 802.11 channel number to its centre frequency; 0 when it is no 2.4 or 5 GHz channel.
int frequencyOfChannel(unsigned long channel);

// Does a firewall rule's LocalPorts text ("*", "80,443", "5000-6000", keywords) take this port?
bool portListIncludes(std::wstring_view ports, std::uint16_t port);

// One rule as INetFwRule reports it, and the policy of one profile: what the verdict is made
// from, apart from COM so that it can be checked on its own.
struct FirewallRule
{
    bool enabled = false;
    bool inbound = false;
    bool allow = false;
    long protocol = 0; // 17 UDP, 256 any
    std::wstring localPorts;
    long profiles = 0; // NET_FW_PROFILE_TYPE2 bits
    std::wstring applicationName; // empty: any program
    std::wstring serviceName; // empty: not bound to a service
};

struct FirewallProfilePolicy
{
    bool enabled = true;
    bool blockAllInbound = false;
    bool defaultInboundAllow = false;
};

// The verdict on one profile (a single NET_FW_PROFILE_TYPE2 bit) for this program.
PortVerdict judgeInboundUdp(const FirewallProfilePolicy& policy,
                            const std::vector<FirewallRule>& rules, long profile,
                            std::uint16_t port, std::wstring_view ownProgram);

} // namespace pc_network::win32
