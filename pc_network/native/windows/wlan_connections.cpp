// The WLAN API's connection calls, each sequence on a thread of its own and given up at a
// deadline: WLAN AutoConfig can hang, and a screen waits for nothing.
#include "wlan_connections.h"

#include "bounded_call.h"
#include "windows_network_probe.h"
#include "wlan_handles.h"

#include <windows.h>

#include <ntddndis.h>
#include <wlanapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace pc_network::win32 {

namespace {

template <typename T>
using WlanMemory = wlan::Memory<T>;

// WLAN AutoConfig as a whole: while one call hangs, none is started.
const std::shared_ptr<HungCalls>& wlanHung()
{
    static const auto hung = std::make_shared<HungCalls>();
    return hung;
}

std::string guidText(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly the braced form guidText writes, in either case.
std::optional<GUID> parseGuid(std::string_view text)
{
    static constexpr std::string_view shape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != shape.size())
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] != 'X') {
            if (text[i] != shape[i])
                return std::nullopt;
            continue;
        }
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return std::nullopt;
        bytes[nibble / 2] = std::uint8_t(bytes[nibble / 2] << 4 | digit);
        ++nibble;
    }
    GUID guid{};
    guid.Data1 = static_cast<unsigned long>(bytes[0]) << 24
                 | static_cast<unsigned long>(bytes[1]) << 16
                 | static_cast<unsigned long>(bytes[2]) << 8 | bytes[3];
    guid.Data2 = std::uint16_t(bytes[4] << 8 | bytes[5]);
    guid.Data3 = std::uint16_t(bytes[6] << 8 | bytes[7]);
    std::copy(bytes.begin() + 8, bytes.end(), guid.Data4);
    return guid;
}

std::string wlanError(const char* function, DWORD error)
{
    std::string words;
    switch (error) {
    case ERROR_SERVICE_NOT_ACTIVE: words = "the WLAN AutoConfig service is not running"; break;
    case ERROR_ACCESS_DENIED: words = "Windows denied the app this change"; break;
    case ERROR_NOT_FOUND: words = "Windows does not know this WiFi adapter or profile"; break;
    case ERROR_INVALID_PARAMETER: words = "Windows refused the request as invalid"; break;
    case ERROR_BUSY: words = "the WiFi adapter is busy"; break;
    default: words = "Windows refused it"; break;
    }
    return words + " (" + function + ", error " + std::to_string(error) + ")";
}

const std::string hungError = "WLAN AutoConfig did not answer in time";
const std::string badInterface = "no such WiFi adapter";

DOT11_SSID dot11Ssid(const std::string& ssid)
{
    DOT11_SSID made{};
    made.uSSIDLength = ULONG(std::min<std::size_t>(ssid.size(), sizeof made.ucSSID));
    std::memcpy(made.ucSSID, ssid.data(), made.uSSIDLength);
    return made;
}

std::string ssidBytes(const DOT11_SSID& ssid)
{
    return std::string(reinterpret_cast<const char*>(ssid.ucSSID),
                       std::min<std::size_t>(ssid.uSSIDLength, sizeof ssid.ucSSID));
}

Bssid bssidOf(const DOT11_MAC_ADDRESS& address)
{
    Bssid bssid;
    std::memcpy(bssid.data(), address, bssid.size());
    return bssid;
}

// One access point, the only one Windows may use for the connection.
struct OneBssidList
{
    explicit OneBssidList(const Bssid& bssid)
    {
        list.Header.Type = NDIS_OBJECT_TYPE_DEFAULT;
        list.Header.Revision = DOT11_BSSID_LIST_REVISION_1;
        list.Header.Size = sizeof list;
        list.uNumOfEntries = 1;
        list.uTotalNumOfEntries = 1;
        std::memcpy(list.BSSIDs[0], bssid.data(), bssid.size());
    }

    DOT11_BSSID_LIST list{};
};

// Every access point the interface hears, of every network.
std::vector<BssEntry> bssList(HANDLE client, const GUID& guid)
{
    PWLAN_BSS_LIST raw = nullptr;
    const DWORD error =
        WlanGetNetworkBssList(client, &guid, nullptr, dot11_BSS_type_any, FALSE, nullptr, &raw);
    const WlanMemory<WLAN_BSS_LIST> list(raw);
    std::vector<BssEntry> heard;
    if (error != ERROR_SUCCESS || !list)
        return heard;
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
        const WLAN_BSS_ENTRY& entry = list->wlanBssEntries[i];
        heard.push_back({bssidOf(entry.dot11Bssid), ssidBytes(entry.dot11Ssid),
                         int(entry.ulChCenterFrequency / 1000),
                         int(std::min<ULONG>(entry.uLinkQuality, 100))});
    }
    return heard;
}

// The interface the PC-network probe reports: the first connected one, else the first.
std::optional<GUID> chosenInterface(HANDLE client, bool connectedOnly)
{
    PWLAN_INTERFACE_INFO_LIST raw = nullptr;
    const DWORD error = WlanEnumInterfaces(client, nullptr, &raw);
    const WlanMemory<WLAN_INTERFACE_INFO_LIST> interfaces(raw);
    if (error != ERROR_SUCCESS || !interfaces || interfaces->dwNumberOfItems == 0)
        return std::nullopt;
    for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
        if (interfaces->InterfaceInfo[i].isState == wlan_interface_state_connected)
            return interfaces->InterfaceInfo[i].InterfaceGuid;
    }
    if (connectedOnly)
        return std::nullopt;
    return interfaces->InterfaceInfo[0].InterfaceGuid;
}

std::optional<WlanConnectionState> readConnection()
{
    const wlan::Client client;
    if (client.error() != ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<GUID> guid = chosenInterface(client.get(), true);
    if (!guid)
        return std::nullopt;
    const auto attributes = wlan::queryInterface<WLAN_CONNECTION_ATTRIBUTES>(
        client.get(), *guid, wlan_intf_opcode_current_connection);
    // Only a saved profile can be connected again by name; a temporary one (another app's) is
    // not the app's to borrow.
    if (!attributes || attributes->isState != wlan_interface_state_connected
        || attributes->wlanConnectionMode != wlan_connection_mode_profile)
        return std::nullopt;
    const WCHAR* name = attributes->strProfileName;
    WlanConnectionState state;
    state.profileName.assign(name, std::find(name, name + WLAN_MAX_NAME_LENGTH, L'\0'));
    if (state.profileName.empty())
        return std::nullopt;
    state.interfaceGuid = guidText(*guid);
    const WLAN_ASSOCIATION_ATTRIBUTES& association = attributes->wlanAssociationAttributes;
    state.ssid = ssidBytes(association.dot11Ssid);
    state.bssid = bssidOf(association.dot11Bssid);
    state.heard = bssList(client.get(), *guid);
    for (const BssEntry& entry : state.heard) {
        if (entry.bssid == state.bssid)
            state.frequencyMHz = entry.frequencyMHz;
    }
    if (state.frequencyMHz == 0) {
        if (const auto channel =
                wlan::queryInterface<ULONG>(client.get(), *guid, wlan_intf_opcode_channel_number))
            state.frequencyMHz = frequencyOfChannel(*channel);
    }
    return state;
}

DWORD connect(HANDLE client, const GUID& guid, WLAN_CONNECTION_MODE mode,
              const std::wstring& profile, const std::string& ssid,
              const std::optional<Bssid>& bssid)
{
    DOT11_SSID wanted = dot11Ssid(ssid);
    std::optional<OneBssidList> only;
    if (bssid)
        only.emplace(*bssid);
    WLAN_CONNECTION_PARAMETERS parameters{};
    parameters.wlanConnectionMode = mode;
    parameters.strProfile = profile.c_str();
    parameters.pDot11Ssid = ssid.empty() ? nullptr : &wanted;
    parameters.pDesiredBssidList = only ? &only->list : nullptr;
    parameters.dot11BssType = dot11_BSS_type_infrastructure;
    parameters.dwFlags = 0;
    return WlanConnect(client, &guid, &parameters, nullptr);
}

// Collects the end of one interface's scan. It outlives the handle (it is made first), because
// WlanCloseHandle is what guarantees that no callback runs any more.
class ScanEnd
{
public:
    void expect(const GUID& guid)
    {
        const std::lock_guard lock(m_mutex);
        m_guid = guid;
    }

    // A failed scan ends the wait too: the list Windows already has is then the best answer.
    static void WINAPI onNotification(PWLAN_NOTIFICATION_DATA data, PVOID context)
    {
        if (!data || data->NotificationSource != WLAN_NOTIFICATION_SOURCE_ACM
            || (data->NotificationCode != wlan_notification_acm_scan_complete
                && data->NotificationCode != wlan_notification_acm_scan_fail))
            return;
        auto* self = static_cast<ScanEnd*>(context);
        {
            const std::lock_guard lock(self->m_mutex);
            if (!IsEqualGUID(data->InterfaceGuid, self->m_guid))
                return;
            self->m_ended = true;
        }
        self->m_changed.notify_all();
    }

    void wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return m_ended; });
    }

private:
    GUID m_guid{};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

std::optional<WlanScanResult> scan(std::chrono::milliseconds scanWait)
{
    ScanEnd ended;
    const wlan::Client client;
    if (client.error() != ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<GUID> guid = chosenInterface(client.get(), false);
    if (!guid)
        return std::nullopt;
    ended.expect(*guid);
    // Without notifications there is nothing to wait for; the list Windows has is used.
    const bool notified =
        WlanRegisterNotification(client.get(), WLAN_NOTIFICATION_SOURCE_ACM, TRUE,
                                 &ScanEnd::onNotification, &ended, nullptr, nullptr)
        == ERROR_SUCCESS;
    const DWORD error = WlanScan(client.get(), &*guid, nullptr, nullptr, nullptr);
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SERVICE_NOT_ACTIVE)
        return std::nullopt;
    // A refused scan (busy, radio off) leaves the access points Windows already knows.
    if (error == ERROR_SUCCESS && notified)
        ended.wait(scanWait);
    if (notified)
        WlanRegisterNotification(client.get(), WLAN_NOTIFICATION_SOURCE_NONE, TRUE, nullptr,
                                 nullptr, nullptr, nullptr);
    return WlanScanResult{guidText(*guid), bssList(client.get(), *guid)};
}

void appendEscaped(std::wstring& xml, std::wstring_view text)
{
    for (const wchar_t c : text) {
        switch (c) {
        case L'&': xml += L"&amp;"; break;
        case L'<': xml += L"&lt;"; break;
        case L'>': xml += L"&gt;"; break;
        case L'"': xml += L"&quot;"; break;
        case L'\'': xml += L"&apos;"; break;
        default: xml += c;
        }
    }
}

// XML 1.0's characters: tab, line feed, carriage return, U+0020 to U+FFFD but the surrogates
// when they do not pair, and the pairs.
std::wstring xmlCharacters(std::wstring_view text)
{
    std::wstring kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            kept += c;
            kept += text[++i];
        } else if (c == L'\t' || c == L'\n' || c == L'\r'
                   || (c >= 0x20 && c <= 0xFFFD && !(c >= 0xD800 && c <= 0xDFFF))) {
            kept += c;
        } else {
            kept += wchar_t(0xFFFD);
        }
    }
    return kept;
}

// The SSID's bytes read as UTF-8, every byte that starts no valid sequence as U+FFFD.
std::wstring ssidName(const std::string& ssid)
{
    if (ssid.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, ssid.data(), int(ssid.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(size, 0)), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, ssid.data(), int(ssid.size()), wide.data(), size);
    return wide;
}

std::wstring hexOf(const std::string& bytes)
{
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// What the caller and an abandoned join's thread share: whichever comes second undoes or
// collects the join.
struct JoinHandOver
{
    std::mutex mutex;
    bool givenUp = false;
    std::optional<WlanJoin> joined;
};

void undo(HANDLE client, const GUID& guid, const WlanJoin& join)
{
    WlanDisconnect(client, &guid, nullptr);
    if (join.removeWhenDone)
        WlanDeleteProfile(client, &guid, join.profileName.c_str(), nullptr);
}

WlanJoinOutcome join(const GUID& guid, const std::string& interfaceGuid, const std::string& ssid,
                     const std::wstring& profileName, const std::optional<Bssid>& bssid)
{
    const wlan::Client client;
    if (client.error() != ERROR_SUCCESS)
        return {wlanError("WlanOpenHandle", client.error()), {}};
    const std::wstring xml = openProfileXml(profileName, ssid);
    DWORD error =
        connect(client.get(), guid, wlan_connection_mode_temporary_profile, xml, ssid, bssid);
    if (error == ERROR_SUCCESS)
        return {{}, {interfaceGuid, profileName, false}};
    if (error == ERROR_SERVICE_NOT_ACTIVE)
        return {wlanError("WlanConnect", error), {}};

    // A profile of the app's own name: one left by an earlier run that ended abruptly is the
    // app's to replace, and nobody else's is touched.
    DWORD reason = 0;
    error = WlanSetProfile(client.get(), &guid, WLAN_PROFILE_USER, xml.c_str(), nullptr, TRUE,
                           nullptr, &reason);
    if (error != ERROR_SUCCESS)
        return {wlanError("WlanSetProfile", error), {}};
    error = connect(client.get(), guid, wlan_connection_mode_profile, profileName, ssid, bssid);
    if (error != ERROR_SUCCESS) {
        WlanDeleteProfile(client.get(), &guid, profileName.c_str(), nullptr);
        return {wlanError("WlanConnect", error), {}};
    }
    return {{}, {interfaceGuid, profileName, true}};
}

} // namespace

std::string bssidText(const Bssid& bssid)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bssid[0], bssid[1], bssid[2],
                  bssid[3], bssid[4], bssid[5]);
    return text;
}

std::optional<Bssid> parseBssid(std::string_view text)
{
    if (text.size() != 17)
        return std::nullopt;
    Bssid bssid{};
    for (std::size_t i = 0; i < bssid.size(); ++i) {
        const int high = hexDigit(text[3 * i]);
        const int low = hexDigit(text[3 * i + 1]);
        if (high < 0 || low < 0 || (i < 5 && text[3 * i + 2] != ':'))
            return std::nullopt;
        bssid[i] = std::uint8_t(high << 4 | low);
    }
    return bssid;
}

std::optional<WlanConnectionState> readWlanConnection(std::chrono::milliseconds deadline)
{
    return callWithDeadline([] { return readConnection(); }, deadline, wlanHung())
        .value_or(std::nullopt);
}

WlanOutcome connectWithProfile(const std::string& interfaceGuid, const std::wstring& profileName,
                               const std::string& ssid, const std::optional<Bssid>& bssid,
                               std::chrono::milliseconds deadline)
{
    const std::optional<GUID> guid = parseGuid(interfaceGuid);
    if (!guid)
        return {badInterface};
    if (profileName.empty() || profileName.size() >= WLAN_MAX_NAME_LENGTH || ssid.size() > 32)
        return {"no profile to connect with"};
    return callWithDeadline(
               [guid = *guid, profileName, ssid, bssid]() -> WlanOutcome {
                   const wlan::Client client;
                   if (client.error() != ERROR_SUCCESS)
                       return {wlanError("WlanOpenHandle", client.error())};
                   const DWORD error = connect(client.get(), guid, wlan_connection_mode_profile,
                                               profileName, ssid, bssid);
                   if (error != ERROR_SUCCESS)
                       return {wlanError("WlanConnect", error)};
                   return {};
               },
               deadline, wlanHung())
        .value_or(WlanOutcome{hungError});
}

std::optional<WlanScanResult> scanWlan(std::chrono::milliseconds scanWait,
                                       std::chrono::milliseconds deadline)
{
    return callWithDeadline([scanWait] { return scan(scanWait); }, scanWait + deadline, wlanHung())
        .value_or(std::nullopt);
}

std::wstring profileNameFor(std::wstring_view name)
{
    std::wstring kept = xmlCharacters(name);
    constexpr std::size_t most = WLAN_MAX_NAME_LENGTH - 1;
    if (kept.size() > most) {
        // A pair is not split.
        const bool splits = kept[most - 1] >= 0xD800 && kept[most - 1] <= 0xDBFF;
        kept.resize(splits ? most - 1 : most);
    }
    return kept;
}

std::wstring openProfileXml(const std::wstring& profileName, const std::string& ssid)
{
    std::wstring xml =
        L"<?xml version=\"1.0\"?>\r\n"
        L"<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">"
        L"<name>";
    appendEscaped(xml, xmlCharacters(profileName));
    xml += L"</name><SSIDConfig><SSID><hex>" + hexOf(ssid) + L"</hex><name>";
    appendEscaped(xml, xmlCharacters(ssidName(ssid)));
    xml += L"</name></SSID></SSIDConfig>"
           L"<connectionType>ESS</connectionType><connectionMode>manual</connectionMode>"
           L"<MSM><security><authEncryption><authentication>open</authentication>"
           L"<encryption>none</encryption><useOneX>false</useOneX></authEncryption></security>"
           L"</MSM></WLANProfile>";
    return xml;
}

WlanJoinOutcome joinOpenNetwork(const std::string& interfaceGuid, const std::string& ssid,
                                const std::wstring& profileName, const std::optional<Bssid>& bssid,
                                std::chrono::milliseconds deadline)
{
    const std::optional<GUID> guid = parseGuid(interfaceGuid);
    if (!guid)
        return {badInterface, {}};
    if (ssid.empty() || ssid.size() > 32)
        return {"a network name must be 1 to 32 bytes", {}};
    const std::wstring name = profileNameFor(profileName);
    if (name.empty())
        return {"no profile name", {}};
    auto handOver = std::make_shared<JoinHandOver>();
    auto work = [guid = *guid, interfaceGuid, ssid, name, bssid, handOver] {
        WlanJoinOutcome outcome = join(guid, interfaceGuid, ssid, name, bssid);
        if (!outcome.ok())
            return outcome;
        std::unique_lock lock(handOver->mutex);
        if (!handOver->givenUp) {
            handOver->joined = outcome.join;
            return outcome;
        }
        lock.unlock();
        const wlan::Client client;
        if (client.error() == ERROR_SUCCESS)
            undo(client.get(), guid, outcome.join);
        return outcome;
    };
    if (std::optional<WlanJoinOutcome> outcome =
            callWithDeadline(std::move(work), deadline, wlanHung()))
        return *outcome;
    const std::lock_guard lock(handOver->mutex);
    handOver->givenUp = true;
    // Joined just as the wait ended: the caller has it after all, and will leave it.
    if (handOver->joined)
        return {{}, *handOver->joined};
    return {hungError, {}};
}

WlanOutcome leaveJoin(const WlanJoin& join, std::chrono::milliseconds deadline)
{
    const std::optional<GUID> guid = parseGuid(join.interfaceGuid);
    if (!guid)
        return {badInterface};
    return callWithDeadline(
               [guid = *guid, join]() -> WlanOutcome {
                   const wlan::Client client;
                   if (client.error() != ERROR_SUCCESS)
                       return {wlanError("WlanOpenHandle", client.error())};
                   WlanOutcome outcome;
                   const DWORD error = WlanDisconnect(client.get(), &guid, nullptr);
                   if (error != ERROR_SUCCESS)
                       outcome.error = wlanError("WlanDisconnect", error);
                   if (join.removeWhenDone) {
                       const DWORD deleted = WlanDeleteProfile(client.get(), &guid,
                                                               join.profileName.c_str(), nullptr);
                       // Gone already is what was wanted.
                       if (deleted != ERROR_SUCCESS && deleted != ERROR_NOT_FOUND && outcome.ok())
                           outcome.error = wlanError("WlanDeleteProfile", deleted);
                   }
                   return outcome;
               },
               deadline, wlanHung())
        .value_or(WlanOutcome{hungError});
}

} // namespace pc_network::win32
