// The WLAN API scanner.
#include "native/windows/wlan_scanner.h"

#include "wlan_handles.h"
#include "wlan_values.h"

#include <windows.h>
#include <wlanapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace wifi_scan_desktop {

namespace {

using namespace wlan;

// The radio is switched off: the interface simply sees no networks.
constexpr DWORD errorRadioOff = 0x80342002;

// The longest prefix used here, "Unknown-", has 8 characters; with at most 10 digits for a 32-bit
// value and the terminator that makes 19 of the 32 bytes. The cast gives %lu the type it expects.
std::string numbered(const char* prefix, DWORD value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%lu", prefix, static_cast<unsigned long>(value));
    return text;
}

std::string authAlgorithmName(DWORD value)
{
    switch (value) {
    case authOpen: return "802.11-Open";
    case authSharedKey: return "802.11-SharedKey";
    case authWpa: return "WPA";
    case authWpaPsk: return "WPA-PSK";
    case authWpaNone: return "WPA-None";
    case authRsna: return "RSNA";
    case authRsnaPsk: return "RSNA-PSK";
    case authWpa3Enterprise192: return "WPA3-Enterprise-192";
    case authWpa3Sae: return "WPA3-SAE";
    case authOwe: return "OWE";
    case authWpa3Enterprise: return "WPA3-Enterprise";
    // Unlisted values keep their decimal number in the name, so they stay distinguishable; from
    // ihvStart upwards the prefix is "IHV-".
    default: return numbered(value >= ihvStart ? "IHV-" : "Unknown-", value);
    }
}

std::string cipherAlgorithmName(DWORD value)
{
    switch (value) {
    case cipherNone: return "None";
    case cipherWep40: return "WEP-40";
    case cipherTkip: return "TKIP";
    case cipherCcmp: return "CCMP";
    case cipherWep104: return "WEP-104";
    case cipherBip: return "BIP";
    case cipherGcmp: return "GCMP";
    case cipherGcmp256: return "GCMP-256";
    case cipherCcmp256: return "CCMP-256";
    case cipherBipGmac128: return "BIP-GMAC-128";
    case cipherBipGmac256: return "BIP-GMAC-256";
    case cipherBipCmac256: return "BIP-CMAC-256";
    case cipherUseGroup: return "UseGroup";
    case cipherWep: return "WEP";
    default: return numbered(value >= ihvStart ? "IHV-" : "Unknown-", value);
    }
}

std::string bssTypeName(DWORD value)
{
    switch (value) {
    case dot11_BSS_type_infrastructure: return "Infrastructure";
    case dot11_BSS_type_independent: return "Independent";
    case dot11_BSS_type_any: return "Any";
    default: return numbered("Unknown-", value);
    }
}

// SSIDs are bytes in no fixed encoding; the answer must be UTF-8, so every byte that does
// not start a valid sequence becomes U+FFFD.
std::string validUtf8(const unsigned char* bytes, std::size_t length)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string text;
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        std::size_t size = 0;
        std::uint32_t lowest = 0;
        if (lead < 0x80) {
            text += char(lead);
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and leads above
        // 0xF4 would pass U+10FFFF. For these, and for stray continuation bytes, size stays 0 and
        // the byte is replaced.
        if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            lowest = 0x10000;
        }
        // The length check comes before the loop reads any following byte, so a sequence cut off
        // at the end of the SSID is not read past its end.
        bool valid = size != 0 && i + size <= length;
        // The shift leaves the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For C3 A9 this gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
        std::uint32_t code = size ? lead & (0xFF >> (size + 1)) : 0;
        for (std::size_t k = 1; valid && k < size; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // The comparison with lowest rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
        // Surrogates such as ED A0 80 (U+D800) are not valid in UTF-8 either.
        valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            text.append(reinterpret_cast<const char*>(bytes + i), size);
            i += size;
        } else {
            text += replacement;
            // Only one byte is skipped, so a valid character right after a broken lead is still
            // found. A cut-off E2 82 thus becomes two replacement characters.
            ++i;
        }
    }
    return text;
}

std::string utf8FromWide(const WCHAR* wide, std::size_t capacity)
{
    // The search is bounded by capacity, counted in characters, so an array filled to the end
    // without a terminator is not overrun.
    const std::size_t length = std::find(wide, wide + capacity, L'\0') - wide;
    if (length == 0)
        return {};
    // The first call only measures. Because the length is passed explicitly, the size does not
    // include a terminator and fits the string exactly.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(std::max(size, 0)), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, int(length), text.data(), size, nullptr, nullptr);
    return text;
}

// Builds one flat JSON object whose values are all strings. Keys are neither checked for
// duplicates nor sorted, and bytes from 0x80 up are copied as they are, so callers must pass valid
// UTF-8.
class JsonObject
{
public:
    void add(const char* key, const std::string& value)
    {
        // An empty m_text marks that nothing was added yet: the first member opens the brace,
        // later ones add a comma.
        m_text += m_text.empty() ? "{" : ",";
        appendString(key);
        m_text += ':';
        appendString(value);
    }

    // Returns a copy with the closing brace and leaves m_text open.
    std::string close() const { return m_text.empty() ? "{}" : m_text + "}"; }

private:
    void appendString(const std::string& value)
    {
        m_text += '"';
        for (const char c : value) {
            // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative
            // and be escaped as a control character.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_text += '\\';
                m_text += c;
            } else if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                m_text += escaped;
            } else {
                m_text += c;
            }
        }
        m_text += '"';
    }

    std::string m_text;
};

// Turns a WLAN error into a WlanScanError: two causes the user can remedy get instructions, the
// rest name the function and the code. It never returns, so callers need no error path after it.
[[noreturn]] void fail(const char* function, DWORD error)
{
    switch (error) {
    case ERROR_SERVICE_NOT_ACTIVE:
        throw WlanScanError(
            "The WLAN AutoConfig service is not running, so Windows cannot list wireless "
            "networks. Turn Wi-Fi on, or start the \"WLAN AutoConfig\" service in Services, "
            "then scan again.");
    case ERROR_ACCESS_DENIED:
        throw WlanScanError(
            "Windows denied access to the list of wireless networks. Turn on location access "
            "for desktop apps in Settings > Privacy & security > Location, then scan again.");
    default:
        throw WlanScanError(std::string(function) + " failed with error " + std::to_string(error)
                            + ".");
    }
}

template <typename T>
using WlanMemory = wlan::Memory<T>;

// Collects the scan notifications of one client handle. It outlives the handle (it is made
// first), because WlanCloseHandle is what guarantees that no callback runs any more.
class ScanNotifications
{
public:
    // Must be called before WlanScan: a scan that completes at once would otherwise be erased
    // before it was added, and the wait would run to its timeout.
    void expect(const GUID& interfaceGuid)
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back(interfaceGuid);
    }

    // Takes back an expect() whose scan did not start, since no notification may come for it.
    void forget(const GUID& interfaceGuid)
    {
        const std::lock_guard lock(m_mutex);
        erase(interfaceGuid);
    }

    // Scan-complete and scan-fail both end the wait: after a failed scan the list that
    // Windows already has is still the best answer.
    static void WINAPI onNotification(PWLAN_NOTIFICATION_DATA data, PVOID context)
    {
        if (!data || data->NotificationSource != WLAN_NOTIFICATION_SOURCE_ACM)
            return;
        if (data->NotificationCode != wlan_notification_acm_scan_complete
            && data->NotificationCode != wlan_notification_acm_scan_fail)
            return;
        auto* self = static_cast<ScanNotifications*>(context);
        {
            // The callback runs on a thread of Windows' choosing, so the list is changed under the
            // lock, which is released before the waiter is woken.
            const std::lock_guard lock(self->m_mutex);
            self->erase(data->InterfaceGuid);
        }
        self->m_changed.notify_all();
    }

    void waitForAll(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before waiting, so scans that have already ended, or were all
        // refused, cost no time. The result is ignored because a timeout is no error: the known
        // networks are read either way.
        m_changed.wait_for(lock, timeout, [this] { return m_pending.empty(); });
    }

private:
    void erase(const GUID& interfaceGuid)
    {
        // Removing a GUID that is not pending changes nothing, so repeated or unexpected
        // notifications do no harm.
        m_pending.erase(
            std::remove_if(m_pending.begin(), m_pending.end(),
                           [&](const GUID& guid) { return IsEqualGUID(guid, interfaceGuid); }),
            m_pending.end());
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<GUID> m_pending;
};

// Gives the strongest signal among the network's BSS entries. RSSI values are negative dBm, so the
// maximum is the strongest: -48 wins over -71. A failed call or an empty list gives no value, and
// networkJson then leaves RSSI out.
std::optional<LONG> bestRssi(HANDLE client, const GUID& interfaceGuid,
                             const WLAN_AVAILABLE_NETWORK& network)
{
    // Copied because the API takes a pointer to a non-const SSID.
    DOT11_SSID ssid = network.dot11Ssid;
    PWLAN_BSS_LIST raw = nullptr;
    const DWORD error = WlanGetNetworkBssList(client, &interfaceGuid, &ssid, network.dot11BssType,
                                              network.bSecurityEnabled, nullptr, &raw);
    const WlanMemory<WLAN_BSS_LIST> list(raw);
    if (error != ERROR_SUCCESS || !list || list->dwNumberOfItems == 0)
        return std::nullopt;
    LONG best = list->wlanBssEntries[0].lRssi;
    for (DWORD i = 1; i < list->dwNumberOfItems; ++i)
        best = std::max(best, list->wlanBssEntries[i].lRssi);
    return best;
}

std::string networkJson(const WLAN_AVAILABLE_NETWORK& network, std::optional<LONG> rssi)
{
    // The reported length is capped at the array size, so validUtf8 cannot read beyond the SSID
    // buffer.
    const std::size_t ssidLength =
        std::min<std::size_t>(network.dot11Ssid.uSSIDLength, sizeof network.dot11Ssid.ucSSID);
    // The division turns the array's size in bytes into the character count that utf8FromWide
    // expects.
    const std::string profile =
        utf8FromWide(network.strProfileName, sizeof network.strProfileName / sizeof(WCHAR));
    JsonObject json;
    if (!profile.empty())
        json.add("ProfileName", profile);
    json.add("SSID", validUtf8(network.dot11Ssid.ucSSID, ssidLength));
    json.add("BSSNetworkType", bssTypeName(network.dot11BssType));
    json.add("NumberOfBSSID", std::to_string(network.uNumberOfBssids));
    json.add("Connectable", network.bNetworkConnectable ? "Yes" : "No");
    json.add("NumberOfPHYTypesSupported", std::to_string(network.uNumberOfPhyTypes));
    json.add("SignalQuality", std::to_string(network.wlanSignalQuality));
    if (rssi)
        json.add("RSSI", std::to_string(*rssi));
    json.add("SecurityEnabled", network.bSecurityEnabled ? "Yes" : "No");
    json.add("AuthAlgorithm", authAlgorithmName(network.dot11DefaultAuthAlgorithm));
    json.add("DefaultCipherAlgorithm", cipherAlgorithmName(network.dot11DefaultCipherAlgorithm));
    json.add("Flags", std::to_string(network.dwFlags));
    return json.close();
}

} // namespace

std::string scanWlanNetworks(std::chrono::milliseconds scanTimeout)
{
    ScanNotifications notifications;
    // Locals are destroyed in reverse order, also when fail() throws, so the client goes before
    // the notifications its callback points to.
    const wlan::Client client;
    if (client.error() != ERROR_SUCCESS)
        fail("WlanOpenHandle", client.error());

    PWLAN_INTERFACE_INFO_LIST rawInterfaces = nullptr;
    DWORD error = WlanEnumInterfaces(client.get(), nullptr, &rawInterfaces);
    const WlanMemory<WLAN_INTERFACE_INFO_LIST> interfaces(rawInterfaces);
    if (error != ERROR_SUCCESS)
        fail("WlanEnumInterfaces", error);
    // A machine without a wireless interface is not an error; it gets an empty list.
    if (!interfaces || interfaces->dwNumberOfItems == 0)
        return "[]";

    // Without notifications there is nothing to wait for; the list Windows has is used.
    const bool notified = WlanRegisterNotification(client.get(), WLAN_NOTIFICATION_SOURCE_ACM, TRUE,
                                                   &ScanNotifications::onNotification,
                                                   &notifications, nullptr, nullptr)
                          == ERROR_SUCCESS;
    // Every scan is requested before the wait begins, so the interfaces scan side by side and
    // scanTimeout bounds them together, not one by one.
    for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
        const GUID& guid = interfaces->InterfaceInfo[i].InterfaceGuid;
        if (notified)
            notifications.expect(guid);
        error = WlanScan(client.get(), &guid, nullptr, nullptr, nullptr);
        // These two errors end the whole scan with a message for the user.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SERVICE_NOT_ACTIVE)
            fail("WlanScan", error);
        // A refused scan (busy, radio off) leaves the networks Windows already knows.
        if (error != ERROR_SUCCESS && notified)
            notifications.forget(guid);
    }
    if (notified) {
        notifications.waitForAll(scanTimeout);
        // Ends the registration before the lists are read, since later notifications have no one
        // waiting for them.
        WlanRegisterNotification(client.get(), WLAN_NOTIFICATION_SOURCE_NONE, TRUE, nullptr,
                                 nullptr, nullptr, nullptr);
    }

    std::string answer = "[";
    // The networks of all interfaces go into one array without merging, so a network seen by two
    // interfaces appears twice.
    for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
        const GUID& guid = interfaces->InterfaceInfo[i].InterfaceGuid;
        PWLAN_AVAILABLE_NETWORK_LIST rawNetworks = nullptr;
        error = WlanGetAvailableNetworkList(client.get(), &guid, 0, nullptr, &rawNetworks);
        const WlanMemory<WLAN_AVAILABLE_NETWORK_LIST> networks(rawNetworks);
        // Only this interface is skipped; others can still add networks. Any other error below
        // discards what was collected so far.
        if (error == errorRadioOff)
            continue;
        if (error != ERROR_SUCCESS)
            fail("WlanGetAvailableNetworkList", error);
        for (DWORD n = 0; networks && n < networks->dwNumberOfItems; ++n) {
            const WLAN_AVAILABLE_NETWORK& network = networks->Network[n];
            // The size exceeds 1 once something follows the opening bracket, which places commas
            // correctly across interfaces, including skipped or empty ones.
            if (answer.size() > 1)
                answer += ',';
            answer += networkJson(network, bestRssi(client.get(), guid, network));
        }
    }
    return answer + "]";
}

} // namespace wifi_scan_desktop
