// The probe's WLAN API and IP Helper part, and the judgements that need no system call.
#include "windows_network_probe.h"

// winsock2.h before windows.h, or windows.h drags in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <wlanapi.h>

#include "bounded_call.h"
#include "wlan_handles.h"
#include "wlan_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pc_network::win32 {

namespace {

// AKM suite selectors of the RSN element (00-0F-AC:n) that a WPA2 station can use, and those
// of SAE.
constexpr unsigned char akmPsk = 2;
constexpr unsigned char akmFtPsk = 4;
constexpr unsigned char akmPskSha256 = 6;
constexpr unsigned char akmSae = 8;
constexpr unsigned char akmFtSae = 9;
constexpr unsigned char akmSaeExtKey = 24;
constexpr unsigned char akmFtSaeExtKey = 25;

template <typename T>
using WlanMemory = wlan::Memory<T>;

// Works without the locale, and leaves bytes outside A to Z alone, negative char values included,
// for which the C library's tolower is undefined.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal is given no end for b and would otherwise read
// past a shorter one.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

// Writes the braced form that IP Helper uses for adapter names, which lets readWifi match the two.
// The text is 38 characters plus the terminator, so it fits the 40 bytes.
std::string guidText(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

// Absent means that IP Helper could not be asked, an empty vector that it has no adapters to
// report. probeNetwork gives up only on the former; listAdapters merges the two.
std::optional<std::vector<AdapterInfo>> readAdapters()
{
    constexpr ULONG flags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list can grow between the call that sizes it and the one that fills it.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG error = ERROR_BUFFER_OVERFLOW;
    // The error starts as an overflow so that the first round runs. A call that finds the buffer
    // too small writes the needed size into size, and the next round allocates that much. If the
    // fourth round still overflows, the error check below returns nullopt.
    for (int attempt = 0; attempt < 4 && error == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.assign(size, 0);
        error = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                     reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (error == ERROR_NO_DATA)
        return std::vector<AdapterInfo>{};
    if (error != ERROR_SUCCESS)
        return std::nullopt;

    std::vector<AdapterInfo> adapters;
    // The entries are linked by pointers into buffer, so it must stay untouched during the walk.
    // Names and addresses are copied into AdapterInfo and do not depend on it afterwards.
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        AdapterInfo info;
        info.name = adapter->AdapterName ? adapter->AdapterName : "";
        info.friendlyName = adapter->FriendlyName ? adapter->FriendlyName : L"";
        info.description = adapter->Description ? adapter->Description : L"";
        info.index = adapter->IfIndex;
        info.type = adapter->IfType;
        info.up = adapter->OperStatus == IfOperStatusUp;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const SOCKADDR* address = unicast->Address.lpSockaddr;
            // The family is checked before the cast below, which is valid for IPv4 addresses only.
            if (!address || address->sa_family != AF_INET)
                continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
            info.ipv4.push_back({ntohl(ipv4->sin_addr.s_addr), unicast->OnLinkPrefixLength});
        }
        adapters.push_back(std::move(info));
    }
    return adapters;
}

// Returns a copy, so the result stays valid after the vector is gone.
std::optional<AdapterInfo> adapterWithIndex(const std::vector<AdapterInfo>& adapters,
                                            unsigned long index)
{
    const auto found = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const AdapterInfo& each) { return each.index == index; });
    return found == adapters.end() ? std::nullopt : std::optional<AdapterInfo>(*found);
}

// The length is also checked against the array, so that a bad length common to both cannot make
// memcmp read beyond it.
bool sameSsid(const DOT11_SSID& a, const DOT11_SSID& b)
{
    return a.uSSIDLength == b.uSSIDLength && a.uSSIDLength <= sizeof a.ucSSID
           && std::memcmp(a.ucSSID, b.ucSSID, a.uSSIDLength) == 0;
}

// present is set once the AKM list has been found complete; psk then tells whether a pre-shared
// key suite is in it.
struct RsnAkms
{
    bool present = false;
    bool psk = false;
};

// The RSN element among a BSS entry's information elements (id 48: version, group cipher,
// pairwise ciphers, AKM suites). A truncated element counts as absent.
RsnAkms rsnAkmsOf(const WLAN_BSS_LIST& list, const WLAN_BSS_ENTRY& entry)
{
    RsnAkms akms;
    const auto* listBytes = reinterpret_cast<const unsigned char*>(&list);
    const auto* base = reinterpret_cast<const unsigned char*>(&entry);
    // ulIeOffset counts from the entry but dwTotalSize from the start of the list, so the entry's
    // own position is added first. An entry 368 bytes into the list with offset 400 and size 100
    // needs a list of at least 868 bytes.
    const std::size_t start = std::size_t(base - listBytes) + entry.ulIeOffset;
    if (entry.ulIeSize == 0 || start + entry.ulIeSize > list.dwTotalSize)
        return akms;
    const unsigned char* ie = base + entry.ulIeOffset;
    const std::size_t size = entry.ulIeSize;
    // Each element is an id byte, a length byte and that many bytes of body. The condition ensures
    // that both header bytes can be read, and the step is at least 2, so an empty element cannot
    // stall the loop.
    for (std::size_t at = 0; at + 2 <= size; at += 2 + ie[at + 1]) {
        const std::size_t length = ie[at + 1];
        // A body that runs past the end leaves nothing reliable to step over, so the walk stops
        // here.
        if (at + 2 + length > size)
            break;
        if (ie[at] != 48)
            continue;
        const unsigned char* rsn = ie + at + 2;
        std::size_t pos = 2 + 4; // version, group cipher
        if (pos + 2 > length)
            return akms;
        // Skips the two-byte little-endian cipher count and four bytes per cipher. With one
        // pairwise cipher pos goes from 6 to 12, the AKM count is at 12 and 13, and the first
        // suite starts at 14.
        pos += 2 + 4 * std::size_t(rsn[pos] | (rsn[pos + 1] << 8));
        if (pos + 2 > length)
            return akms;
        const std::size_t count = rsn[pos] | (rsn[pos + 1] << 8);
        pos += 2;
        // Checked before present is set, so a list cut short is never reported in part.
        if (pos + 4 * count > length)
            return akms;
        akms.present = true;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* suite = rsn + pos + 4 * i;
            // The fourth byte has the meanings listed above only under this prefix; other vendors
            // number their suites themselves.
            if (suite[0] != 0x00 || suite[1] != 0x0F || suite[2] != 0xAC)
                continue;
            // One such suite is enough: an access point in mixed WPA2 and WPA3 mode that announces
            // 2 and 8 counts as offering PSK.
            if (suite[3] == akmPsk || suite[3] == akmFtPsk || suite[3] == akmPskSha256)
                akms.psk = true;
        }
        return akms;
    }
    return akms;
}

// Frequency and WPA2 evidence from the access points of the connected network.
struct BssFacts
{
    // Stays 0 when no entry matches the connected access point, which makes readWifi fall back to
    // the channel number.
    int connectedFrequencyMHz = 0;
    bool offersPsk = false;
};

// Takes the frequency from the one access point the PC is associated with, but the PSK evidence
// from every access point listed for the network, since another one may still accept WPA2.
BssFacts bssFacts(HANDLE client, const GUID& guid, const WLAN_CONNECTION_ATTRIBUTES& connection)
{
    BssFacts facts;
    const WLAN_ASSOCIATION_ATTRIBUTES& association = connection.wlanAssociationAttributes;
    // A copy, because the WLAN call takes a pointer to a non-const SSID and the association is
    // read through a const reference.
    DOT11_SSID ssid = association.dot11Ssid;
    PWLAN_BSS_LIST raw = nullptr;
    const DWORD error =
        WlanGetNetworkBssList(client, &guid, &ssid, association.dot11BssType,
                              connection.wlanSecurityAttributes.bSecurityEnabled, nullptr, &raw);
    const WlanMemory<WLAN_BSS_LIST> list(raw);
    if (error != ERROR_SUCCESS || !list)
        return facts;
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
        const WLAN_BSS_ENTRY& entry = list->wlanBssEntries[i];
        // The centre frequency is reported in kHz: 5180000 becomes 5180 MHz.
        if (std::memcmp(entry.dot11Bssid, association.dot11Bssid, sizeof entry.dot11Bssid) == 0)
            facts.connectedFrequencyMHz = int(entry.ulChCenterFrequency / 1000);
        const RsnAkms akms = rsnAkmsOf(*list, entry);
        facts.offersPsk = facts.offersPsk || (akms.present && akms.psk);
    }
    return facts;
}

// WPA3-only is claimed on agreeing evidence only: the connection used SAE, Windows lists the
// network with SAE alone, and no access point of it announces a WPA2 key management suite.
bool onlySaeListed(HANDLE client, const GUID& guid, const DOT11_SSID& ssid)
{
    PWLAN_AVAILABLE_NETWORK_LIST raw = nullptr;
    const DWORD error = WlanGetAvailableNetworkList(client, &guid, 0, nullptr, &raw);
    const WlanMemory<WLAN_AVAILABLE_NETWORK_LIST> list(raw);
    if (error != ERROR_SUCCESS || !list)
        return false;
    bool listed = false;
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
        const WLAN_AVAILABLE_NETWORK& network = list->Network[i];
        if (!sameSsid(network.dot11Ssid, ssid))
            continue;
        // The network can be listed more than once, for example with and without a profile, so a
        // single entry with another algorithm settles the question.
        if (network.dot11DefaultAuthAlgorithm != DOT11_AUTH_ALGORITHM(wlan::authWpa3Sae))
            return false;
        listed = true;
    }
    // Still false when the SSID was not in the list at all: absence is not taken as evidence.
    return listed;
}

// Keeps two answers apart: read is false when the WLAN API could not be asked, while read without
// wifi means it was asked and there is no usable adapter.
struct WlanReading
{
    bool read = false;
    std::optional<WifiState> wifi;
};

// Runs on a thread of its own under probeNetwork's deadline. It works down from the service to the
// interface and then the connection, and a detail that cannot be read later on leaves its field at
// the default instead of failing the reading.
WlanReading readWifi(const std::vector<AdapterInfo>& adapters)
{
    const wlan::Client client;
    // WLAN AutoConfig does not run on a PC without a WiFi adapter (or it was turned off, which
    // leaves the adapter just as unusable).
    if (client.error() == ERROR_SERVICE_NOT_ACTIVE)
        return {true, std::nullopt};
    if (client.error() != ERROR_SUCCESS)
        return {};

    PWLAN_INTERFACE_INFO_LIST rawInterfaces = nullptr;
    DWORD error = WlanEnumInterfaces(client.get(), nullptr, &rawInterfaces);
    const WlanMemory<WLAN_INTERFACE_INFO_LIST> interfaces(rawInterfaces);
    if (error != ERROR_SUCCESS || !interfaces)
        return {};
    if (interfaces->dwNumberOfItems == 0)
        return {true, std::nullopt};

    // With several radios, the one in use.
    const WLAN_INTERFACE_INFO* chosen = &interfaces->InterfaceInfo[0];
    // The first connected interface wins; if none is connected, the first in the list stays
    // chosen. That entry exists because an empty list has already returned.
    for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
        if (interfaces->InterfaceInfo[i].isState == wlan_interface_state_connected) {
            chosen = &interfaces->InterfaceInfo[i];
            break;
        }
    }
    const GUID& guid = chosen->InterfaceGuid;

    WifiState wifi;
    const std::string name = guidText(guid);
    // The same adapter is known to IP Helper by its name and to the WLAN API by its GUID. The
    // comparison ignores case so that differing hex letters do not separate them.
    const auto adapter = std::find_if(adapters.begin(), adapters.end(), [&](const auto& each) {
        return equalIgnoringAsciiCase(each.name, name);
    });
    if (adapter != adapters.end()) {
        wifi.adapter = *adapter;
    } else {
        // Not among the IPv4 adapters (no IPv4 stack bound to it): known by its WLAN name, and
        // a radio, as everything the WLAN API lists.
        wifi.adapter.name = name;
        const WCHAR* description = chosen->strInterfaceDescription;
        // The search is bounded by the array's length, so a description that fills it without a
        // terminator is still read correctly.
        wifi.adapter.friendlyName.assign(
            description, std::find(description, description + WLAN_MAX_NAME_LENGTH, L'\0'));
        wifi.adapter.description = wifi.adapter.friendlyName;
        wifi.adapter.type = IF_TYPE_IEEE80211;
    }
    wifi.connected = chosen->isState == wlan_interface_state_connected;
    if (!wifi.connected)
        return {true, wifi};

    // Without location permission Windows refuses the connection's details: connected, to a
    // network not known.
    const auto connection = wlan::queryInterface<WLAN_CONNECTION_ATTRIBUTES>(
        client.get(), guid, wlan_intf_opcode_current_connection);
    if (connection) {
        const DOT11_SSID& ssid = connection->wlanAssociationAttributes.dot11Ssid;
        // The length is capped at the array's size, and the bytes are taken as they are, zeros
        // included.
        wifi.ssid.assign(reinterpret_cast<const char*>(ssid.ucSSID),
                         std::min<std::size_t>(ssid.uSSIDLength, sizeof ssid.ucSSID));
        const BssFacts facts = bssFacts(client.get(), guid, *connection);
        // The channel number alone cannot tell 6 GHz from 2.4 GHz: the access point's own
        // centre frequency goes first.
        wifi.frequencyMHz = facts.connectedFrequencyMHz;
        const bool sae = connection->wlanSecurityAttributes.dot11AuthAlgorithm
                         == DOT11_AUTH_ALGORITHM(wlan::authWpa3Sae);
        // The checks run from the cheapest on: the list of available networks is requested only if
        // the connection used SAE and no access point offered PSK.
        wifi.wpa3Only = sae && !facts.offersPsk && onlySaeListed(client.get(), guid, ssid);
    }
    // Reached when the details were refused as well as when no access point matched. Channel 36
    // then gives 5180; if this query fails too, the frequency stays 0.
    if (wifi.frequencyMHz == 0) {
        if (const auto channel =
                wlan::queryInterface<ULONG>(client.get(), guid, wlan_intf_opcode_channel_number))
            wifi.frequencyMHz = frequencyOfChannel(*channel);
    }
    return {true, wifi};
}

} // namespace

std::vector<AdapterInfo> listAdapters()
{
    return readAdapters().value_or(std::vector<AdapterInfo>{});
}

// IP Helper expects network order, hence htonl. The index can be looked up in a list from
// readAdapters with adapterWithIndex.
std::optional<unsigned long> bestInterfaceTowards(std::uint32_t address)
{
    DWORD index = 0;
    if (GetBestInterface(htonl(address), &index) != NO_ERROR)
        return std::nullopt;
    return index;
}

std::optional<AdapterInfo> adapterNamed(const std::vector<AdapterInfo>& adapters,
                                        std::wstring_view name)
{
    if (name.empty() || name.size() > 0x7fffffff)
        return std::nullopt;
    // CompareStringOrdinal takes lengths as int, which is why both sizes are limited. The lengths
    // are needed because a view need not end in a terminator; TRUE makes the comparison ignore
    // case.
    const auto same = [&](std::wstring_view other) {
        return other.size() < 0x7fffffff
               && CompareStringOrdinal(name.data(), int(name.size()), other.data(),
                                       int(other.size()), TRUE)
                      == CSTR_EQUAL;
    };
    for (const AdapterInfo& adapter : adapters) {
        // Widened character by character, which suits GUID text because it is ASCII.
        const std::wstring wideName(adapter.name.begin(), adapter.name.end());
        // The first adapter that matches by either name is returned, so the order of the list
        // decides between duplicates.
        if (same(wideName) || same(adapter.friendlyName))
            return adapter;
    }
    return std::nullopt;
}

std::vector<std::wstring> vpnNames(const std::vector<AdapterInfo>& adapters)
{
    std::vector<std::wstring> names;
    for (const AdapterInfo& adapter : adapters) {
        // All three conditions have to hold: a tunnel that is installed but down, or up without an
        // IPv4 address, is not counted.
        const bool vpnType = adapter.type == IF_TYPE_PPP || adapter.type == IF_TYPE_TUNNEL
                             || adapter.type == IF_TYPE_PROP_VIRTUAL;
        if (vpnType && adapter.up && !adapter.ipv4.empty())
            names.push_back(adapter.friendlyName);
    }
    return names;
}

// In the 2.4 GHz band channel 6 gives 2437, in the 5 GHz band channel 36 gives 5180. Channel 14
// stands apart because it is off the 5 MHz grid: the first formula would give 2477. Numbers
// between the ranges, such as 20, give 0.
int frequencyOfChannel(unsigned long channel)
{
    if (channel >= 1 && channel <= 13)
        return int(2407 + 5 * channel);
    if (channel == 14)
        return 2484;
    if (channel >= 32 && channel <= 177)
        return int(5000 + 5 * channel);
    return 0;
}

// The services are asked one after another, so with the default deadline of 2 seconds three
// hanging ones take about 6 seconds together. An early return leaves read false, and callers
// should check it before using the other fields.
ProbeResult probeNetwork(const ProbeServices& services)
{
    // One set per service for the whole process: a service that hangs does so for every caller.
    static const auto wlanHung = std::make_shared<HungCalls>();
    static const auto categoryHung = std::make_shared<HungCalls>();
    static const auto firewallHung = std::make_shared<HungCalls>();

    ProbeResult result;
    const auto adapters = readAdapters();
    if (!adapters)
        return result;
    // Each thread gets its own copies: a call given up outlives this function.
    std::optional<WlanReading> wlan = callWithDeadline(
        [adapters = *adapters] { return readWifi(adapters); }, services.deadline, wlanHung);
    // An empty optional means that the call gave no answer in time, and read false that the
    // service answered with an error. Both end the probe.
    if (!wlan || !wlan->read)
        return result;
    result.wifi = std::move(wlan->wifi);
    // The broadcast address is all ones, so the byte order conversion inside does not change it.
    if (const auto index = bestInterfaceTowards(INADDR_BROADCAST))
        result.limitedBroadcastAdapter = adapterWithIndex(*adapters, *index);
    result.vpns = vpnNames(*adapters);
    if (result.wifi && result.wifi->connected && services.categories) {
        // The reader and the name are captured by value, so a call that was given up keeps the
        // reader alive and does not touch result after this function has returned.
        auto ask = [categories = services.categories, name = result.wifi->adapter.name] {
            return categories->categoryOf(name);
        };
        result.category = callWithDeadline(std::move(ask), services.deadline, categoryHung)
                              .value_or(Category::unknown);
    }
    if (services.firewall) {
        // Needs the category found above, so the firewall has to be asked second. Without a
        // connected WiFi network the category passed is unknown.
        auto ask = [firewall = services.firewall, category = result.category] {
            return firewall->inboundUdp(answerPort, category);
        };
        result.firewall = callWithDeadline(std::move(ask), services.deadline, firewallHung)
                              .value_or(PortVerdict::unknown);
    }
    // Set last, once the adapters and the WLAN part are in. An unknown category or firewall
    // verdict does not prevent it.
    result.read = true;
    return result;
}

} // namespace pc_network::win32
