// The WLAN API calls that change this PC's WiFi connection, and the readings they start from: the
// connected interface with its profile and access point, a scan, a connection through one
// access point of the same profile, and a join of an open network that no saved profile keeps.
// Plain C++ without Qt, so that it cross-builds and is tested under wine against the fake
// wlanapi.dll.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc_network::win32 {

using Bssid = std::array<std::uint8_t, 6>;

// "aa:bb:cc:dd:ee:ff", the form the rest of the app shows and compares.
std::string bssidText(const Bssid& bssid);
std::optional<Bssid> parseBssid(std::string_view text);

// One access point of the interface's BSS list.
struct BssEntry
{
    Bssid bssid{};
    std::string ssid; // bytes as the radio carries them
    int frequencyMHz = 0;
    int linkQuality = 0; // 0 to 100

    friend bool operator==(const BssEntry&, const BssEntry&) = default;
};

struct WlanConnectionState
{
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as IP Helper names the adapter.
    std::string interfaceGuid;
    // The saved profile the connection runs on.
    std::wstring profileName;
    std::string ssid;
    Bssid bssid{};
    int frequencyMHz = 0; // 0: not known
    std::vector<BssEntry> heard;

    friend bool operator==(const WlanConnectionState&, const WlanConnectionState&) = default;
};

struct WlanScanResult
{
    std::string interfaceGuid;
    std::vector<BssEntry> heard;

    friend bool operator==(const WlanScanResult&, const WlanScanResult&) = default;
};

// A WLAN API verdict: empty when every call was accepted, else in words with the refusing call
// and its error code (ASCII).
struct WlanOutcome
{
    std::string error;

    bool ok() const { return error.empty(); }
};

// The open network the app joined, and what undoes it.
struct WlanJoin
{
    std::string interfaceGuid;
    std::wstring profileName;
    // A user profile had to be saved for it: deleted when the join ends.
    bool removeWhenDone = false;

    friend bool operator==(const WlanJoin&, const WlanJoin&) = default;
};

struct WlanJoinOutcome
{
    std::string error;
    WlanJoin join;

    bool ok() const { return error.empty(); }
};

// Each call below blocks for at most `deadline` (the scan: `scanWait` more), whatever WLAN
// AutoConfig does; a call given up is finished on its own thread, and while it still hangs the
// next call answers with an error at once.

// The first connected interface (the one the PC-network probe reports), connected through a saved
// profile; absent when there is none, or WLAN AutoConfig cannot be asked.
std::optional<WlanConnectionState> readWlanConnection(std::chrono::milliseconds deadline);

// WlanConnect with the saved profile `profileName` on the interface. With `bssid`, only that
// access point of `ssid` is to be used; without it Windows picks, as it does on its own.
WlanOutcome connectWithProfile(const std::string& interfaceGuid, const std::wstring& profileName,
                               const std::string& ssid, const std::optional<Bssid>& bssid,
                               std::chrono::milliseconds deadline);

// Asks the first connected interface (else the first) to scan, waits for the scan to end or
// `scanWait`, and returns its BSS list then; absent without a WiFi interface, or when Windows
// refuses the scan outright (no location access, service stopped).
std::optional<WlanScanResult> scanWlan(std::chrono::milliseconds scanWait,
                                       std::chrono::milliseconds deadline);

// The profile of an open network as WLAN AutoConfig reads it: no key, connected only on
// request. Text that XML 1.0 cannot carry becomes U+FFFD; `ssid` goes in as hex too, which
// Windows prefers, so the bytes arrive exactly.
std::wstring openProfileXml(const std::wstring& profileName, const std::string& ssid);

// The name as a profile holds it: no characters XML cannot carry, at most 255 UTF-16 units.
std::wstring profileNameFor(std::wstring_view name);

// Joins the open network `ssid` (through `bssid` when given) with a temporary profile, which
// Windows does not save; where Windows refuses that, saves a user profile `profileName` and
// connects with it (removed again if that fails). A join that succeeds after the deadline was
// given up is undone by its own thread, so that the PC is never left there unawares.
WlanJoinOutcome joinOpenNetwork(const std::string& interfaceGuid, const std::string& ssid,
                                const std::wstring& profileName, const std::optional<Bssid>& bssid,
                                std::chrono::milliseconds deadline);

// WlanDisconnect, then WlanDeleteProfile when the join saved one. The profile is deleted even
// where the disconnect fails; the first error is the one returned.
WlanOutcome leaveJoin(const WlanJoin& join, std::chrono::milliseconds deadline);

} // namespace pc_network::win32
