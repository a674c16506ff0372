// The Windows probe of this PC's network under wine, inside the namespace of netns_fixture.sh:
// IP Helper answers with the namespace's real links, the fake wlanapi.dll beside this program
// plays the WiFi connection on the adapter "wifi0", and the category and firewall readers are
// fakes. wine's own Network List Manager and firewall are checked once on their own.
// The socket header goes first: windows.h would bring in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_wlanapi.h"
#include "windows_network_probe.h"
#include "wine_test.h"

using namespace pc_network::win32;

namespace {

// The links that netns_fixture.sh builds.
constexpr std::uint32_t wifiAddress = 0xC0A84D14; // 192.168.77.20/24
constexpr std::uint32_t ethernetAddress = 0x0A5A0002; // 10.90.0.2/24

// Answers at once with a preset category and records every adapter name it is asked about, so that
// a case can check how often it was asked as well as for which adapter.
class FakeCategories final : public NetworkCategoryReader
{
public:
    Category categoryOf(const std::string& adapterName) override
    {
        asked.push_back(adapterName);
        return answer;
    }

    Category answer = Category::unknown;
    std::vector<std::string> asked;
};

class FakeFirewall final : public FirewallRuleReader
{
public:
    PortVerdict inboundUdp(std::uint16_t port, Category category) override
    {
        askedPort = port;
        askedCategory = category;
        return answer;
    }

    PortVerdict answer = PortVerdict::unknown;
    // Stays 0 until the reader is asked, so comparing it with 18266 also catches a firewall that
    // was never asked.
    std::uint16_t askedPort = 0;
    Category askedCategory = Category::unknown;
};

// The unknown case leaves the switch and shares the last return with values outside the
// enumeration. Without a default label, a compiler can warn when a new category is not handled
// here.
const char* text(Category category)
{
    switch (category) {
    case Category::publicNetwork: return "public";
    case Category::privateNetwork: return "private";
    case Category::domainNetwork: return "domain";
    case Category::unknown: break;
    }
    return "unknown";
}

const char* text(PortVerdict verdict)
{
    switch (verdict) {
    case PortVerdict::open: return "open";
    case PortVerdict::closed: return "closed";
    case PortVerdict::unknown: break;
    }
    return "unknown";
}

std::string text(const std::optional<AdapterInfo>& adapter)
{
    if (!adapter)
        return "none";
    // Appended piece by piece: GCC 12 warns falsely about one long concatenation here.
    std::string out = adapter->name;
    out += " \"";
    out += visible(adapter->friendlyName);
    out += "\" #";
    out += std::to_string(adapter->index);
    for (const AdapterAddress& each : adapter->ipv4) {
        char address[32];
        // Shifts bind tighter than &, so each.address >> 16 & 255 is the second byte. The buffer
        // holds the longest output: a space, 15 characters of address, the slash and an int of up
        // to 11 characters.
        std::snprintf(address, sizeof address, " %u.%u.%u.%u/%d", unsigned(each.address >> 24),
                      unsigned(each.address >> 16 & 255), unsigned(each.address >> 8 & 255),
                      unsigned(each.address & 255), each.prefixLength);
        out += address;
    }
    return out;
}

// Only words the failure messages; whether a result is right is decided by comparing the
// structures. The network's name and frequency are printed only for a connected adapter.
std::string text(const ProbeResult& result)
{
    std::string out = result.read ? "read" : "not read";
    if (result.wifi) {
        const WifiState& wifi = *result.wifi;
        out += "; wifi " + text(std::optional<AdapterInfo>(wifi.adapter))
               + (wifi.connected ? " connected to \"" + visible(wifi.ssid) + "\" at "
                                       + std::to_string(wifi.frequencyMHz) + " MHz"
                                 : std::string(" not connected"))
               + (wifi.wpa3Only ? " WPA3-only" : "");
    } else {
        out += "; no wifi";
    }
    out += "; broadcast through " + text(result.limitedBroadcastAdapter);
    out += "; " + std::to_string(result.vpns.size()) + " VPNs; " + text(result.category) + "; "
           + text(result.firewall);
    return out;
}

// What the fake WLAN service and the two readers are told to answer, followed by the expected
// result. The category and the verdict serve as both: the probe has to pass on what the readers
// say, the category only while WiFi is connected.
struct ProbeCase
{
    const char* name;
    FakeScenario scenario;
    bool connected;
    unsigned long authAlgorithm;
    unsigned long channel;
    // Zero leaves the connected access point out of the BSS list, so the frequency must come from
    // the channel: 6 gives 2437 MHz. Otherwise this value wins: channel 5 with 5975000 kHz is 5975
    // MHz, not the 2432 MHz of channel 5 in the 2.4 GHz band.
    unsigned long bssFrequencyKHz;
    std::vector<unsigned char> akmSuites;
    std::vector<unsigned long> listedAuth;
    Category category;
    PortVerdict firewall;
    // Expected, besides what the fixture fixes.
    bool wifi;
    int frequencyMHz;
    // True only for a connection by SAE with no sign of PSK. PSK among the listed authentications
    // or among the access point's suites makes it false, while an empty suite list does not count
    // against it.
    bool wpa3Only;
};

// Two separate numberings that must not be mixed: the first two values go into authAlgorithm and
// listedAuth, the last two into akmSuites.
constexpr unsigned long rsnaPsk = 7;
constexpr unsigned long wpa3Sae = 9;
constexpr unsigned char akmPsk = 2;
constexpr unsigned char akmSae = 8;

// The byte 0xff never occurs in valid UTF-8, so a probe that turned the name into text on the way
// would not give back these eight bytes.
const std::string ssid = "Garten \xff"; // bytes, not text

// The rows are filled by position, so a field added to ProbeCase in the middle has to be added at
// the same place in every row.
const std::vector<ProbeCase> probeCases = {
    {"2.4 GHz, channel 6",
     FakeScenario::TwoInterfaces,
     true,
     rsnaPsk,
     6,
     0,
     {akmPsk},
     {rsnaPsk},
     Category::privateNetwork,
     PortVerdict::open,
     true,
     2437,
     false},
    // The connected access point is missing from the BSS list; a neighbour of it on 2.4 GHz is
    // there and must not lend it its frequency.
    {"5 GHz, channel 36",
     FakeScenario::TwoInterfaces,
     true,
     rsnaPsk,
     36,
     0,
     {akmPsk},
     {rsnaPsk},
     Category::domainNetwork,
     PortVerdict::unknown,
     true,
     5180,
     false},
    {"6 GHz: the access point's frequency over its channel number",
     FakeScenario::TwoInterfaces,
     true,
     wpa3Sae,
     5,
     5975000,
     {akmPsk, akmSae},
     {wpa3Sae},
     Category::privateNetwork,
     PortVerdict::open,
     true,
     5975,
     false},
    {"WPA3 only, Public, port closed",
     FakeScenario::TwoInterfaces,
     true,
     wpa3Sae,
     11,
     2462000,
     {akmSae},
     {wpa3Sae},
     Category::publicNetwork,
     PortVerdict::closed,
     true,
     2462,
     true},
    {"WPA3 with WPA2 listed as well (transition mode)",
     FakeScenario::TwoInterfaces,
     true,
     wpa3Sae,
     1,
     0,
     {akmSae},
     {wpa3Sae, rsnaPsk},
     Category::privateNetwork,
     PortVerdict::open,
     true,
     2412,
     false},
    {"WPA3 where the access point also offers PSK",
     FakeScenario::TwoInterfaces,
     true,
     wpa3Sae,
     1,
     2412000,
     {akmSae, akmPsk},
     {wpa3Sae},
     Category::privateNetwork,
     PortVerdict::open,
     true,
     2412,
     false},
    {"WPA3 with no RSN element to check",
     FakeScenario::TwoInterfaces,
     true,
     wpa3Sae,
     1,
     2412000,
     {},
     {wpa3Sae},
     Category::privateNetwork,
     PortVerdict::open,
     true,
     2412,
     true},
    {"not connected",
     FakeScenario::TwoInterfaces,
     false,
     rsnaPsk,
     0,
     0,
     {},
     {},
     Category::privateNetwork,
     PortVerdict::closed,
     true,
     0,
     false},
    {"no WLAN interface",
     FakeScenario::ZeroInterfaces,
     false,
     0,
     0,
     0,
     {},
     {},
     Category::privateNetwork,
     PortVerdict::open,
     false,
     0,
     false},
    {"WLAN AutoConfig not running",
     FakeScenario::ServiceNotRunning,
     false,
     0,
     0,
     0,
     {},
     {},
     Category::privateNetwork,
     PortVerdict::unknown,
     false,
     0,
     false},
};

// Sets up the fake DLL for one case, runs the probe and compares its result. Then it checks the
// side effects: how the two readers were asked, and whether every WLAN handle and allocation was
// given back. Returns the first difference, or an empty string when all is right.
std::string probeCase(const ProbeCase& test, const GUID& wifiGuid, const AdapterInfo& wifiAdapter,
                      const AdapterInfo& ethernetAdapter, HMODULE fake)
{
    const auto setScenario = exported<FakeWlanSetScenarioFunction>(fake, "FakeWlanSetScenario");
    const auto setConnection =
        exported<FakeWlanSetConnectionFunction>(fake, "FakeWlanSetConnection");
    const auto getCounts = exported<FakeWlanGetCountsFunction>(fake, "FakeWlanGetCounts");

    FakeWlanConnection connection{};
    connection.interfaceGuid = wifiGuid;
    connection.connected = test.connected;
    // copy writes at most the size of the field and no terminating zero; the length goes along
    // separately because an SSID is counted bytes.
    ssid.copy(reinterpret_cast<char*>(connection.ssid), sizeof connection.ssid);
    connection.ssidLength = ssid.size();
    connection.authAlgorithm = test.authAlgorithm;
    connection.channel = test.channel;
    connection.bssFrequencyKHz = test.bssFrequencyKHz;
    // The count starts at zero and doubles as the next free index. A case's list must not be
    // longer than the fake's array, and the same goes for the loop below.
    for (const unsigned char akm : test.akmSuites)
        connection.akmSuites[connection.akmSuiteCount++] = akm;
    for (const unsigned long auth : test.listedAuth)
        connection.listedAuth[connection.listedAuthCount++] = auth;
    // All cases talk to the same loaded DLL, so both the scenario and the connection are replaced
    // before each probe.
    setScenario(int(test.scenario));
    setConnection(&connection);

    // The test keeps its own reference to each reader, to look up after the probe what it was
    // asked.
    const auto categories = std::make_shared<FakeCategories>();
    categories->answer = test.category;
    const auto firewall = std::make_shared<FakeFirewall>();
    firewall->answer = test.firewall;
    const ProbeResult result = probeNetwork({categories, firewall});

    ProbeResult expected;
    if (test.wifi) {
        WifiState wifi;
        wifi.adapter = wifiAdapter;
        wifi.connected = test.connected;
        // The fake is given the SSID in every case. Without a connection the name, the frequency
        // and the WPA3 flag are nevertheless expected at their defaults.
        if (test.connected) {
            wifi.ssid = ssid;
            wifi.frequencyMHz = test.frequencyMHz;
            wifi.wpa3Only = test.wpa3Only;
        }
        expected.wifi = wifi;
    }
    expected.limitedBroadcastAdapter = ethernetAdapter;
    // Without a connected WiFi adapter there is no network to ask about. In "not connected" the
    // reader would answer private, yet the category has to stay unknown and the reader unasked.
    const bool categoryAsked = test.wifi && test.connected;
    expected.category = categoryAsked ? test.category : Category::unknown;
    expected.firewall = test.firewall;
    // Also holds when WLAN AutoConfig is not running: that is a definite answer, no WiFi. Only a
    // WLAN service that hangs makes a read count as not done, as hangCase checks.
    expected.read = true;

    if (!(result == expected))
        return "got\n    " + text(result) + "\n  expected\n    " + text(expected);
    // The reader has to be given the adapter's name, which is its GUID in braces, and not the
    // friendly name "wifi0".
    if (categoryAsked
        && (categories->asked.size() != 1 || categories->asked.front() != wifiAdapter.name))
        return "the category was not asked once for the WiFi adapter";
    if (!categoryAsked && !categories->asked.empty())
        return "the category was asked without a connected WiFi adapter";
    // Compared with the expected category rather than the one set in the case: without a
    // connection the firewall still has to be asked, but for an unknown category.
    if (firewall->askedPort != 18266 || firewall->askedCategory != expected.category)
        return "the firewall was asked about port " + std::to_string(firewall->askedPort) + " on "
               + text(firewall->askedCategory);

    FakeWlanCounts counts{};
    getCounts(&counts);
    // The probe has returned, so nothing may be held any more. These counts are checked for the
    // failing and unconnected scenarios too, where an early exit could easily skip a close or a
    // free.
    if (counts.openHandles != 0 || counts.unfreedAllocations != 0 || counts.badFrees != 0)
        return "left behind: handles " + std::to_string(counts.openHandles) + ", allocations "
               + std::to_string(counts.unfreedAllocations) + ", bad frees "
               + std::to_string(counts.badFrees);
    return {};
}

// A service call that blocks until the test lets it go, counting how often it was made.
class Gate
{
public:
    // Counts the call before waiting, so that calls() includes one that still hangs. The wait
    // releases the mutex, which lets open() and calls() run meanwhile. The gate never closes
    // again: after open() later calls go straight through.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        m_opened.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        {
            // The flag has to change under the mutex; otherwise it could change between a waiter's
            // check and its going to sleep, and the wake-up would be lost. The block ends the lock
            // before the notification, so that woken threads do not run into a held mutex.
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    int calls()
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // Guards both m_open and m_calls.
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_calls = 0;
};

// Holds the gate by shared ownership, because a given-up call may still be waiting in pass() after
// the probe has returned. HangingFirewall does the same.
class HangingCategories final : public NetworkCategoryReader
{
public:
    explicit HangingCategories(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    Category categoryOf(const std::string&) override
    {
        m_gate->pass();
        return Category::privateNetwork;
    }

private:
    std::shared_ptr<Gate> m_gate;
};

class HangingFirewall final : public FirewallRuleReader
{
public:
    explicit HangingFirewall(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    PortVerdict inboundUdp(std::uint16_t, Category) override
    {
        m_gate->pass();
        return PortVerdict::open;
    }

private:
    std::shared_ptr<Gate> m_gate;
};

// The first two are played by a reader that waits at a Gate, the third by the fake DLL's own
// EnumHangs scenario.
enum class Hung { categories, firewall, wlan };

struct HangCase
{
    const char* name;
    Hung hung;
};

const HangCase hangCases[] = {
    {"the Network List Manager hangs: category unknown", Hung::categories},
    {"the firewall hangs: verdict unknown", Hung::firewall},
    {"WLAN AutoConfig hangs: nothing read", Hung::wlan},
};

// A hung service's part is given up after the deadline, and while its call still hangs the next
// read does not ask it again; once the call returns, the service is asked again.
std::string hangCase(const HangCase& test, const GUID& wifiGuid, HMODULE fake)
{
    const auto setScenario = exported<FakeWlanSetScenarioFunction>(fake, "FakeWlanSetScenario");
    const auto setConnection =
        exported<FakeWlanSetConnectionFunction>(fake, "FakeWlanSetConnection");
    const auto getCounts = exported<FakeWlanGetCountsFunction>(fake, "FakeWlanGetCounts");
    FakeWlanConnection connection{};
    connection.interfaceGuid = wifiGuid;
    connection.connected = true;
    connection.authAlgorithm = rsnaPsk;
    connection.channel = 6;
    setConnection(&connection);
    setScenario(
        int(test.hung == Hung::wlan ? FakeScenario::EnumHangs : FakeScenario::TwoInterfaces));

    // Makes new readers that answer at once and allows them two seconds. The hanging reads start
    // from the same set but shorten the deadline to 200 ms, since they have to sit it out.
    const auto answering = [] {
        auto categories = std::make_shared<FakeCategories>();
        categories->answer = Category::privateNetwork;
        auto firewall = std::make_shared<FakeFirewall>();
        firewall->answer = PortVerdict::open;
        return ProbeServices{categories, firewall, std::chrono::milliseconds(2000)};
    };
    const auto gate = std::make_shared<Gate>();
    ProbeServices services = answering();
    services.deadline = std::chrono::milliseconds(200);
    // Only one service is swapped. The others keep answering, which shows that a hung reader costs
    // the result nothing but its own part.
    if (test.hung == Hung::categories)
        services.categories = std::make_shared<HangingCategories>(gate);
    if (test.hung == Hung::firewall)
        services.firewall = std::make_shared<HangingFirewall>(gate);

    // Lets go of either kind of hang: the gate frees a waiting reader, and leaving EnumHangs frees
    // the WLAN call. It has to run before every return that follows a hanging read, or a thread
    // would stay blocked.
    const auto release = [&] {
        gate->open();
        setScenario(int(FakeScenario::TwoInterfaces));
    };
    // The first read gives up its call at the deadline. The second is made while that call still
    // hangs and must come to the same result without making another.
    for (int read = 1; read <= 2; ++read) {
        const ProbeResult result = probeNetwork(services);
        // A hung WLAN service spoils the whole read, a hung reader only its own field. With the
        // Network List Manager hanging, the result is read, WiFi connected, category unknown and
        // firewall open.
        const bool right =
            test.hung == Hung::wlan
                ? !result.read
                : result.read && result.wifi && result.wifi->connected
                      && result.category
                             == (test.hung == Hung::categories ? Category::unknown
                                                               : Category::privateNetwork)
                      && result.firewall
                             == (test.hung == Hung::firewall ? PortVerdict::unknown
                                                             : PortVerdict::open);
        if (!right) {
            release();
            return "read " + std::to_string(read) + ": " + text(result);
        }
    }
    FakeWlanCounts counts{};
    getCounts(&counts);
    // Has to be evaluated before release(), while the call is still hanging. For WLAN the open
    // handles stand in for the number of calls: the hung one holds one handle, and a second call
    // would make it two.
    const bool askedOnce = test.hung == Hung::wlan ? counts.openHandles == 1 : gate->calls() == 1;
    release();
    if (!askedOnce)
        return "the hung service was asked again while its call still hung";

    // The given-up call returns now; a later read asks the service again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The released call finishes on its own thread in its own time, and until then a read may
    // still go without the service. So the probe is repeated, with new readers each round, until
    // all parts answer.
    for (;;) {
        const ProbeResult result = probeNetwork(answering());
        if (result.read && result.category == Category::privateNetwork
            && result.firewall == PortVerdict::open)
            break;
        // Checked after a read, so at least one is made however slow the machine is; the ten
        // seconds only keep a failure from looping for ever.
        if (std::chrono::steady_clock::now() > deadline)
            return "not asked again after the hung call returned: " + text(result);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only now is the count meaningful: a service that answers again shows that the given-up call
    // has returned, and it must have closed its handle and freed its memory on the way out.
    getCounts(&counts);
    if (counts.openHandles != 0 || counts.unfreedAllocations != 0)
        return "left behind: handles " + std::to_string(counts.openHandles) + ", allocations "
               + std::to_string(counts.unfreedAllocations);
    return {};
}

std::string adapterLookupCase(const std::vector<AdapterInfo>& adapters,
                              const AdapterInfo& wifiAdapter, const AdapterInfo& ethernetAdapter)
{
    // Compares the whole list, so an additional IPv4 address on the link is a failure as well as a
    // wrong prefix length.
    if (wifiAdapter.ipv4 != std::vector<AdapterAddress>{{wifiAddress, 24}})
        return "wifi0: " + text(std::optional<AdapterInfo>(wifiAdapter));
    if (ethernetAdapter.ipv4 != std::vector<AdapterAddress>{{ethernetAddress, 24}})
        return "eth0: " + text(std::optional<AdapterInfo>(ethernetAdapter));
    // The link type is told from the description as well (a VPN's TAP adapter is Ethernet).
    if (wifiAdapter.description.empty() || ethernetAdapter.description.empty())
        return "no description for wifi0 or eth0";
    // The name is a GUID in braces, plain ASCII, so widening it character by character is enough.
    // The lower-case form checks that a lookup by GUID ignores case, as "WIFI0" does for the
    // friendly name.
    std::wstring lowerGuid(wifiAdapter.name.begin(), wifiAdapter.name.end());
    for (wchar_t& c : lowerGuid)
        c = wchar_t(std::towlower(c));
    // A lookup has to match the whole name: "wifi" is only the beginning of "wifi0" and must find
    // nothing.
    const struct
    {
        std::wstring name;
        const AdapterInfo* expected;
    } lookups[] = {{L"wifi0", &wifiAdapter},    {L"WIFI0", &wifiAdapter}, {lowerGuid, &wifiAdapter},
                   {L"eth0", &ethernetAdapter}, {L"wifi", nullptr},       {L"", nullptr}};
    for (const auto& lookup : lookups) {
        const auto found = adapterNamed(adapters, lookup.name);
        // Comparing the optional with a value is false when it is empty, so an adapter that was
        // not found fails here without being dereferenced.
        const bool right = lookup.expected ? found == *lookup.expected : !found;
        if (!right)
            return "adapterNamed(\"" + visible(lookup.name) + "\") gave " + text(found);
    }

    const struct
    {
        std::uint32_t address;
        unsigned long index;
    } routes[] = {{0xC0A84D05, wifiAdapter.index}, // on wifi0's link
                  {0x08080808, ethernetAdapter.index}, // the default route
                  {0xFFFFFFFF, ethernetAdapter.index}};
    for (const auto& route : routes) {
        const auto index = bestInterfaceTowards(route.address);
        if (index != route.index)
            return "best interface towards " + std::to_string(route.address) + ": "
                   + (index ? std::to_string(*index) : std::string("none"));
    }
    return {};
}

// An adapter counts through its type number, here 23, 53 or 131, and must also be up and have an
// IPv4 address. The last three rows each miss one condition: {D} has no address, {E} is not up and
// {F} has type 6 in spite of its name.
std::string vpnCase()
{
    const std::vector<AdapterInfo> adapters = {
        {"{A}", L"Office PPP", L"WAN Miniport (PPPOE)", 3, 23, true, {{0x0A080001, 32}}},
        {"{B}", L"WireGuard", L"WireGuard Tunnel", 4, 53, true, {{0x0A090002, 24}}},
        {"{C}", L"IP tunnel", L"", 5, 131, true, {{0x0A0A0003, 24}}},
        // Teredo and the like: a tunnel without an IPv4 address.
        {"{D}", L"Teredo", L"Teredo Tunneling Pseudo-Interface", 6, 131, true, {}},
        {"{E}", L"Dormant VPN", L"", 7, 23, false, {{0x0A0B0004, 32}}},
        // Named like one, but an Ethernet adapter: names are not evidence.
        {"{F}", L"VPN", L"Intel(R) Ethernet", 8, 6, true, {{0x0A0C0005, 24}}},
    };
    const std::vector<std::wstring> expected = {L"Office PPP", L"WireGuard", L"IP tunnel"};
    const auto names = vpnNames(adapters);
    // The comparison includes the order, so the names have to come in the order of the adapters.
    if (names != expected) {
        std::string got;
        for (const auto& name : names)
            got += " \"" + visible(name) + "\"";
        return "VPNs:" + got;
    }
    return {};
}

// Channels 1 to 13 lie at 2407 + 5 × channel, so 6 gives 2437. Channel 14 breaks the pattern with
// 2484 instead of 2477. The 5 GHz channels lie at 5000 + 5 × channel, so 165 gives 5825. Numbers
// that belong to neither band, such as 15 and 200, give 0.
std::string channelCase()
{
    const struct
    {
        unsigned long channel;
        int frequency;
    } channels[] = {{1, 2412},   {6, 2437}, {13, 2472}, {14, 2484}, {36, 5180},
                    {165, 5825}, {0, 0},    {15, 0},    {200, 0}};
    for (const auto& each : channels) {
        if (frequencyOfChannel(each.channel) != each.frequency)
            return "channel " + std::to_string(each.channel) + ": "
                   + std::to_string(frequencyOfChannel(each.channel));
    }
    return {};
}

// Ports are compared as whole numbers, so neither 182660 nor 1826 matches 18266. Both ends of a
// range are needed, and an entry that cannot be read as a port, be it a word or a number too large
// for 64 bits, matches nothing.
std::string portListCase()
{
    const struct
    {
        const wchar_t* ports;
        bool includes;
    } lists[] = {{L"*", true},
                 {L"", true},
                 {L"18266", true},
                 {L"80, 18266", true},
                 {L"18000-18300", true},
                 {L"18267-18300,443", false},
                 {L"182660", false},
                 {L"1826", false},
                 {L"RPC", false},
                 {L"18266-", false},
                 {L"99999999999999999999", false}};
    for (const auto& each : lists) {
        // The list alone is enough for the message, as the wrong answer can only be the opposite
        // of the expected one.
        if (portListIncludes(each.ports, 18266) != each.includes)
            return "\"" + visible(std::wstring(each.ports)) + "\"";
    }
    return {};
}

// Varies one allow rule that works and judges each variant for port 18266 on the public profile,
// so that a verdict of closed can be put down to the change made.
std::string firewallRulesCase()
{
    // The profiles are bits of a mask. A rule counts when its mask contains the profile asked
    // about: 0x7fffffff contains 4, while a rule with only 2 does not apply on the public profile.
    constexpr long privateProfile = 2;
    constexpr long publicProfile = 4;
    constexpr long allProfiles = 0x7fffffff;
    // The rule in "allow for this program" spells this path in different letter case and still has
    // to match, as Windows paths ignore case.
    const std::wstring self = L"C:\\Program Files\\ZEL\\bin\\app.exe";
    const FirewallRule allowUdp{true, true, true, 17, L"18266", allProfiles, L"", L""};
    // Changes a copy, so allowUdp stays as it is for the cases that follow.
    const auto with = [&](auto change) {
        FirewallRule rule = allowUdp;
        change(rule);
        return rule;
    };
    // The flags say whether the firewall is on, whether it blocks all inbound traffic, and whether
    // it allows what no rule matches. They count in that order: off is open even with the second
    // flag set, and blocking everything beats both an allow rule and an allowing default.
    const FirewallProfilePolicy blocking{true, false, false};
    const struct
    {
        const char* name;
        FirewallProfilePolicy policy;
        std::vector<FirewallRule> rules;
        PortVerdict verdict;
    } cases[] = {
        {"no rule", blocking, {}, PortVerdict::closed},
        {"allow UDP 18266", blocking, {allowUdp}, PortVerdict::open},
        {"allow a range",
         blocking,
         {with([](auto& r) { r.localPorts = L"18000-19000"; })},
         PortVerdict::open},
        {"allow any protocol",
         blocking,
         {with([](auto& r) {
             // Here 256 stands for any protocol. Such a rule has no port list, and its absence
             // must not keep the rule from matching.
             r.protocol = 256;
             r.localPorts.clear();
         })},
         PortVerdict::open},
        {"allow TCP only", blocking, {with([](auto& r) { r.protocol = 6; })}, PortVerdict::closed},
        {"allow on the private profile only",
         blocking,
         {with([&](auto& r) { r.profiles = privateProfile; })},
         PortVerdict::closed},
        {"allow, disabled",
         blocking,
         {with([](auto& r) { r.enabled = false; })},
         PortVerdict::closed},
        {"allow outbound",
         blocking,
         {with([](auto& r) { r.inbound = false; })},
         PortVerdict::closed},
        {"allow for another program",
         blocking,
         {with([](auto& r) { r.applicationName = L"C:\\Other\\tool.exe"; })},
         PortVerdict::closed},
        {"allow for this program",
         blocking,
         {with([](auto& r) { r.applicationName = L"c:\\program files\\zel\\BIN\\app.exe"; })},
         PortVerdict::open},
        {"allow for a service",
         blocking,
         {with([](auto& r) { r.serviceName = L"Dnscache"; })},
         PortVerdict::closed},
        {"a block rule beats an allow rule",
         blocking,
         {allowUdp, with([](auto& r) { r.allow = false; })},
         PortVerdict::closed},
        {"firewall off", {false, true, false}, {}, PortVerdict::open},
        {"block all inbound", {true, true, true}, {allowUdp}, PortVerdict::closed},
        {"inbound allowed by default", {true, false, true}, {}, PortVerdict::open},
    };
    for (const auto& each : cases) {
        const PortVerdict verdict =
            judgeInboundUdp(each.policy, each.rules, publicProfile, 18266, self);
        if (verdict != each.verdict)
            return std::string(each.name) + ": " + text(verdict);
    }
    return {};
}

// wine's Network List Manager calls every network Public; this finds the WiFi adapter's
// connection by its GUID through it.
std::string systemCategoryCase(const AdapterInfo& wifiAdapter)
{
    const auto reader = networkListManagerReader();
    const struct
    {
        std::string name;
        Category category;
    } cases[] = {{wifiAdapter.name, Category::publicNetwork},
                 {"{01234567-89AB-CDEF-0123-456789ABCDEF}", Category::unknown},
                 {"wifi0", Category::unknown}};
    // The reader knows networks only by the adapter's GUID. A GUID without a connection and the
    // friendly name "wifi0" both have to give unknown rather than some other network's category.
    for (const auto& each : cases) {
        const Category category = reader->categoryOf(each.name);
        if (category != each.category)
            return each.name + ": " + text(category);
    }
    return {};
}

// wine's firewall answers E_NOTIMPL: that must read as unknown, never as closed.
std::string systemFirewallCase()
{
    const auto reader = firewallPolicyReader();
    for (const Category category : {Category::publicNetwork, Category::unknown}) {
        const PortVerdict verdict = reader->inboundUdp(18266, category);
        if (verdict != PortVerdict::unknown)
            return std::string("on ") + text(category) + ": " + text(verdict);
    }
    return {};
}

} // namespace

int main()
{
    WineTestRun run;
    // Finds only a module that is already loaded and takes no reference to it, so there is nothing
    // to release at the end.
    const HMODULE fake = GetModuleHandleW(L"wlanapi.dll");
    // Only the fake DLL exports this function, so it tells which wlanapi.dll the program got.
    // Without the fake, the cases would have no way to set up a connection.
    if (!exported<FakeWlanSetConnectionFunction>(fake, "FakeWlanSetConnection")) {
        run.report("set-up", "the wlanapi.dll loaded is not the fake one");
        return run.finish();
    }
    const std::vector<AdapterInfo> adapters = listAdapters();
    const auto wifiAdapter = adapterNamed(adapters, L"wifi0");
    const auto ethernetAdapter = adapterNamed(adapters, L"eth0");
    const std::wstring wifiName =
        wifiAdapter ? std::wstring(wifiAdapter->name.begin(), wifiAdapter->name.end()) : L"";
    GUID wifiGuid{};
    // The adapters are tested before the conversion, so the empty name of a missing one is never
    // converted. The fake reports its WLAN interface under this GUID, and the probe can match it
    // to wifi0 only if it is the real one.
    if (!wifiAdapter || !ethernetAdapter || FAILED(IIDFromString(wifiName.c_str(), &wifiGuid))) {
        run.report("set-up", "no adapters wifi0 and eth0: run the test through netns_fixture.sh");
        return run.finish();
    }

    // These run before the hang cases because they require zero open handles. A hang case that
    // fails returns without waiting for its released call, whose handle could then still be
    // counted here.
    for (const ProbeCase& test : probeCases)
        run.report(test.name, probeCase(test, wifiGuid, *wifiAdapter, *ethernetAdapter, fake));
    for (const HangCase& test : hangCases)
        run.report(test.name, hangCase(test, wifiGuid, fake));
    run.report("adapters by name and by route",
               adapterLookupCase(adapters, *wifiAdapter, *ethernetAdapter));
    run.report("VPN adapters", vpnCase());
    run.report("channel numbers", channelCase());
    run.report("firewall port lists", portListCase());
    run.report("firewall rules", firewallRulesCase());
    // This check and the next use the system's own readers instead of the fakes, so they cover the
    // code that the cases above replace.
    run.report("wine's Network List Manager", systemCategoryCase(*wifiAdapter));
    run.report("wine's firewall: unknown", systemFirewallCase());
    return run.finish();
}
