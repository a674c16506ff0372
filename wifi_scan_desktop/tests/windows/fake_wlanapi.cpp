// A stand-in wlanapi.dll for the tests of the WLAN scanner, the network probe, the saved
// profiles and the connection calls under wine: two interfaces with a fixed set of networks, scan
// notifications sent from a thread of its own as Windows does, or else one interface with the
// connection a test sets; the saved profiles a test sets; a record of every call that would
// change the connection, answered as the test says; and counts of handles, allocations and
// registrations so that a test can check everything was given back.
#include <windows.h>
#include <wlanapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_wlanapi.h"

namespace {

// Answers the WLAN client API from one in-memory State, which the FakeWlan functions set up and
// read back. A query checks its arguments, copies what it needs from State under the mutex, lets
// the lock go and only then builds its result through allocate, which takes the same mutex.
// WlanScan starts a thread that calls the registered callback a little later; WlanFreeMemory
// checks each pointer against the recorded allocations. The calls that change a connection or
// profile are only written down and answered, so they leave the connection and profiles that the
// queries report as they were.
const GUID firstInterface = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
const GUID secondInterface = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
// One fixed value stands for every open handle. It is only compared, never dereferenced, so
// opening twice gives equal handles and only openHandles tells them apart.
HANDLE const clientHandle = reinterpret_cast<HANDLE>(0x5157);
// WlanQueryInterface reports this address for the current connection, and connectionBssList gives
// it to its second entry, so a caller can match the two. Change them together.
const DOT11_MAC_ADDRESS connectedBssid = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const DOT11_MAC_ADDRESS neighbourBssid = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
constexpr DWORD authRsnaPsk = 7;
constexpr DWORD cipherCcmp = 0x04;
// WLAN_PROFILE_GET_PLAINTEXT_KEY and WLAN_READ_ACCESS, which mingw-w64's wlanapi.h lacks.
constexpr DWORD getPlaintextKey = 0x00000004;
constexpr DWORD readAccess = STANDARD_RIGHTS_READ | FILE_READ_DATA;

// One row of WlanGetAvailableNetworkList. The fields from bssType to flags go into the Windows
// structure by plain casts; rssi holds one value for each access point that WlanGetNetworkBssList
// returns.
struct Network
{
    std::wstring profile;
    std::string ssid;
    DWORD bssType;
    ULONG bssids;
    BOOL connectable;
    ULONG phyTypes;
    ULONG quality;
    BOOL security;
    DWORD auth;
    DWORD cipher;
    DWORD flags;
    // The number of values decides the number of BSS entries. It is kept equal to bssids in the
    // fixed lists, except for the network with an empty name, which claims one BSS but has no
    // entry to find.
    std::vector<LONG> rssi; // empty: WlanGetNetworkBssList finds nothing
};

std::string ssidOf(const FakeWlanConnection& connection)
{
    // The length is capped at 32, the size of an SSID, so a larger ssidLength cannot make the
    // string read past that many bytes.
    return std::string(reinterpret_cast<const char*>(connection.ssid),
                       std::min<std::size_t>(connection.ssidLength, 32));
}

// The connection's network as each auth algorithm lists it, and a network elsewhere that
// offers WPA2.
std::vector<Network> networksOf(const FakeWlanConnection& connection)
{
    std::vector<Network> list;
    // Each listed algorithm becomes a row of its own with the same SSID: a listedAuthCount of 2
    // gives two rows that differ only in auth, and the row for the other network makes three.
    // Counts above 4 are cut to 4.
    for (unsigned long i = 0; i < connection.listedAuthCount && i < 4; ++i)
        list.push_back({L"",
                        ssidOf(connection),
                        1,
                        2,
                        TRUE,
                        3,
                        80,
                        TRUE,
                        connection.listedAuth[i],
                        cipherCcmp,
                        0,
                        {-50}});
    list.push_back({L"", "Elsewhere", 1, 1, TRUE, 1, 40, TRUE, authRsnaPsk, cipherCcmp, 0, {-75}});
    return list;
}

std::vector<Network> networksOf(const GUID& guid, bool scanned)
{
    // The rows cover awkward input on purpose of variety: the same network with and without a
    // profile name, an empty SSID, an SSID byte that is not valid UTF-8, and a name with quotes, a
    // backslash and a control character. The SSIDs are raw bytes while the profile names are wide
    // text, so the two may differ for one network.
    if (IsEqualGUID(guid, firstInterface)) {
        std::vector<Network> list{
            {L"HomeNet", "HomeNet", 1, 2, TRUE, 3, 92, TRUE, 7, 0x04, 3, {-60, -54}},
            {L"", "HomeNet", 1, 2, TRUE, 3, 92, TRUE, 7, 0x04, 0, {-60, -54}},
            {L"", "", 1, 1, TRUE, 1, 30, TRUE, 9, 0x04, 0, {}},
            {L"", "Caf\xe9", 1, 1, FALSE, 2, 55, FALSE, 1, 0x00, 0, {-72}},
            {L"B\u00fcro \"2\"", "B\xc3\xbcro\\\x01", 2, 1, TRUE, 1, 60, TRUE, 10, 0x09, 2, {-65}},
        };
        // This row appears only once a scan of the first interface has completed, which lets a
        // list read after the scan be told from one read before it. The second interface lists the
        // same networks either way.
        if (scanned)
            list.push_back({L"", "Neighbour", 1, 1, TRUE, 2, 35, TRUE, 6, 0x04, 0, {-80}});
        return list;
    }
    return {
        {L"", "Guest", 1, 1, TRUE, 1, 70, TRUE, 1, 0x101, 0, {-70}},
        {L"", "Vendor", 3, 1, TRUE, 1, 5, TRUE, 0x80000001, 0x42, 0, {-90}},
    };
}

// Everything the exported functions share. The mutex guards all other fields, since notifier
// threads and callers reach them at the same time. It is not recursive, so no function that locks
// it may be called while it is held; allocate and joinNotifiers both lock it.
struct State
{
    std::mutex mutex;
    // Wakes both kinds of blocked call: WlanEnumInterfaces waiting for the scenario to leave
    // EnumHangs, and WlanConnect waiting for connectHangs to be cleared. Each waiter checks its
    // own condition, so a wake-up meant for the other does no harm.
    std::condition_variable scenarioChanged;
    FakeScenario scenario = FakeScenario::TwoInterfaces;
    long openHandles = 0;
    // Counts calls to WlanFreeMemory with a pointer that is not in allocations. Like openHandles,
    // it is not reset by any setter and runs on for the life of the process.
    long badFrees = 0;
    long scansRequested = 0;
    // The addresses handed out and not yet freed. Its size is the leak count, and a failed erase
    // reveals a pointer that is unknown or already freed.
    std::set<void*> allocations;
    // There is a single slot for the callback and its context, so a later registration replaces
    // the earlier one, whichever handle it came through.
    WLAN_NOTIFICATION_CALLBACK callback = nullptr;
    void* context = nullptr;
    std::set<std::string> scanned; // interface GUIDs whose scan completed
    // These threads have to be joined before State is destroyed, because destroying a joinable
    // std::thread ends the process. Closing the handle, changing the scenario or changing the
    // connection does so.
    std::vector<std::thread> notifiers;
    // When set, it replaces the two fixed interfaces and their networks in every query that
    // reports interfaces, networks or BSS entries.
    std::optional<FakeWlanConnection> connection;
    std::vector<FakeWlanProfile> profiles;
    DWORD profileListError = ERROR_SUCCESS;
    long plainKeyRequests = 0;
    FakeWlanActionAnswers answers{};
    std::vector<FakeWlanCall> calls;
};

State& state()
{
    // Built on first use, which the language makes safe when several threads arrive together, and
    // shared by all the functions here.
    static State instance;
    return instance;
}

std::string key(const GUID& guid)
{
    // The raw bytes of the GUID serve as a set key, since GUID has no ordering. The length is
    // passed explicitly because the bytes may include zeros, at which a plain C string would stop.
    return std::string(reinterpret_cast<const char*>(&guid), sizeof guid);
}

// Source of every buffer handed to a caller, so that WlanFreeMemory can recognise it. The caller
// must not hold the mutex, which is taken here to record the address.
void* allocate(std::size_t size)
{
    void* memory = ::operator new(size);
    // Callers rely on the zeroes: wstring::copy writes no terminator, and fields that a function
    // does not fill are read as zero.
    std::memset(memory, 0, size);
    const std::lock_guard lock(state().mutex);
    state().allocations.insert(memory);
    return memory;
}

// Body of a notifier thread. The GUID is taken by value because the pointer given to WlanScan need
// not outlive that call.
void notify(GUID guid, DWORD code)
{
    // The delay lets WlanScan return before its outcome is reported, so a caller sees the
    // notification arrive later, as with a real scan.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    State& s = state();
    WLAN_NOTIFICATION_CALLBACK callback = nullptr;
    void* context = nullptr;
    {
        const std::lock_guard lock(s.mutex);
        // The scan is marked as done before the callback runs, so a list fetched in answer to the
        // notification already holds the new network. A failed scan leaves the mark unset, and a
        // completed one sets it even with no callback registered.
        if (code == wlan_notification_acm_scan_complete)
            s.scanned.insert(key(guid));
        callback = s.callback;
        context = s.context;
    }
    if (!callback)
        return;
    WLAN_NOTIFICATION_DATA data{};
    data.NotificationSource = WLAN_NOTIFICATION_SOURCE_ACM;
    data.NotificationCode = code;
    data.InterfaceGuid = guid;
    // Called without the mutex, so the callback may itself query the API. It must not call a
    // function that joins the notifiers, such as WlanCloseHandle, since this thread would then
    // wait for itself.
    callback(&data, context);
}

// Waits until all scans started so far have reported. The caller must not hold the mutex.
void joinNotifiers()
{
    std::vector<std::thread> running;
    {
        const std::lock_guard lock(state().mutex);
        // The threads are moved out under the lock and joined after it is released. Joining with
        // the mutex held would deadlock, because notify needs it before it can finish.
        running.swap(state().notifiers);
    }
    for (std::thread& thread : running)
        thread.join();
}

// An RSN element with CCMP and the given AKM suites, after an SSID element that a reader
// has to step over.
std::vector<unsigned char> informationElements(const FakeWlanConnection& connection)
{
    std::vector<unsigned char> ies{0, 4, 'f', 'a', 'k', 'e'};
    const unsigned long count = std::min<unsigned long>(connection.akmSuiteCount, 4);
    // With no AKM suites the RSN element is left out altogether, and only the SSID element of 6
    // bytes remains.
    if (count == 0)
        return ies;
    // The length byte counts what follows it: version 2, group suite 4, pairwise count 2, pairwise
    // suite 4, AKM count 2, the AKM suites at 4 each and capabilities 2, so 16 + 4 * count. Two
    // suites give 24, and with the SSID element and the two header bytes the whole block is 32
    // bytes.
    ies.insert(ies.end(), {48, static_cast<unsigned char>(16 + 4 * count), 1, 0, 0x00, 0x0F, 0xAC,
                           4, 1, 0, 0x00, 0x0F, 0xAC, 4, static_cast<unsigned char>(count), 0});
    for (unsigned long i = 0; i < count; ++i)
        ies.insert(ies.end(), {0x00, 0x0F, 0xAC, connection.akmSuites[i]});
    ies.insert(ies.end(), {0, 0});
    return ies;
}

// A neighbouring access point of the same network on 2.4 GHz, and the connected one at its
// frequency when the test gives one; asked without an SSID, the other networks' too.
DWORD connectionBssList(const FakeWlanConnection& connection, const PDOT11_SSID ssid,
                        PWLAN_BSS_LIST* list)
{
    const std::string own = ssidOf(connection);
    // An SSID filter must match byte for byte, length included; the names in others are not
    // searched, so asking for one of them finds nothing.
    if (ssid && std::string(reinterpret_cast<const char*>(ssid->ucSSID), ssid->uSSIDLength) != own)
        return ERROR_NOT_FOUND;
    const std::vector<unsigned char> ies = informationElements(connection);
    // A bssFrequencyKHz of 0 leaves the connected access point out, so only the neighbour is
    // listed. With a frequency set, no SSID filter and an otherCount of 3, the list has 2 + 3 = 5
    // entries; with the filter it has 2.
    const std::size_t ownCount = connection.bssFrequencyKHz != 0 ? 2 : 1;
    const std::size_t others = ssid ? 0 : std::min<unsigned long>(connection.otherCount, 4);
    const std::size_t count = ownCount + others;
    // The entries come first and the information elements after them, one block of ies.size()
    // bytes for each entry. WLAN_BSS_LIST already contains one entry, so there is room for one
    // more than count.
    const std::size_t entriesEnd = sizeof(WLAN_BSS_LIST) + count * sizeof(WLAN_BSS_ENTRY);
    const std::size_t total = entriesEnd + count * ies.size();
    auto* result = static_cast<PWLAN_BSS_LIST>(allocate(total));
    result->dwTotalSize = DWORD(total);
    result->dwNumberOfItems = DWORD(count);
    for (std::size_t i = 0; i < count; ++i) {
        WLAN_BSS_ENTRY& entry = result->wlanBssEntries[i];
        entry.dot11BssType = dot11_BSS_type_infrastructure;
        entry.lRssi = -50;
        // Entries past the own network's come from others, so with two own entries i = 2 reads
        // others[0]. They skip the code below and keep an information element offset and size of
        // zero.
        if (i >= ownCount) {
            const FakeWlanBss& other = connection.others[i - ownCount];
            entry.dot11Ssid.uSSIDLength = std::min<ULONG>(other.ssidLength, 32);
            std::memcpy(entry.dot11Ssid.ucSSID, other.ssid, 32);
            std::memcpy(entry.dot11Bssid, other.bssid, 6);
            entry.ulChCenterFrequency = other.frequencyKHz;
            entry.uLinkQuality = other.linkQuality;
            continue;
        }
        entry.dot11Ssid.uSSIDLength = ULONG(own.size());
        own.copy(reinterpret_cast<char*>(entry.dot11Ssid.ucSSID), 32);
        std::memcpy(entry.dot11Bssid, i == 0 ? neighbourBssid : connectedBssid, 6);
        // Entry 0 is the neighbour on 2437000 kHz and entry 1 the connected access point. The
        // connected one comes second, so a caller that takes the first entry with the right SSID
        // gets the wrong frequency.
        entry.ulChCenterFrequency = i == 0 ? 2437000 : connection.bssFrequencyKHz;
        entry.uLinkQuality = i == 0 ? 60 : 90;
        unsigned char* at = reinterpret_cast<unsigned char*>(result) + entriesEnd + i * ies.size();
        std::memcpy(at, ies.data(), ies.size());
        // Windows measures this offset from the start of the entry itself, not of the list, so
        // each entry has a different value even though the blocks are equally long.
        entry.ulIeOffset = ULONG(at - reinterpret_cast<unsigned char*>(&entry));
        entry.ulIeSize = ULONG(ies.size());
    }
    *list = result;
    return ERROR_SUCCESS;
}

// The profile as Windows writes it: the key in the clear only when asked for and handed over,
// else the system's protected form.
std::wstring profileXml(const FakeWlanProfile& profile, bool clearKey)
{
    std::wstring hex;
    const wchar_t* digits = L"0123456789ABCDEF";
    // Each SSID byte becomes two upper-case hex digits, high half first: 0xE9 gives E9. This keeps
    // names that are not valid text intact.
    for (unsigned long i = 0; i < profile.ssidLength && i < 32; ++i) {
        hex += digits[profile.ssid[i] >> 4];
        hex += digits[profile.ssid[i] & 0xF];
    }
    std::wstring xml =
        L"<?xml version=\"1.0\"?>\r\n"
        L"<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">"
        L"<name>";
    xml += profile.name;
    xml += L"</name><SSIDConfig><SSID><hex>" + hex
           + L"</hex></SSID></SSIDConfig>"
             L"<connectionType>ESS</connectionType><MSM><security><authEncryption>"
             L"<authentication>";
    xml += profile.authentication;
    xml += L"</authentication><encryption>AES</encryption><useOneX>false</useOneX>"
           L"</authEncryption><sharedKey><keyType>passPhrase</keyType><protected>";
    // The protected form is one constant string, the same for every profile, so it tells nothing
    // about the key that the test set.
    xml += clearKey ? L"false</protected><keyMaterial>" + std::wstring(profile.key)
                    : std::wstring(
                        L"true</protected><keyMaterial>01000000D08C9DDF0115D1118C7A00C04FC297EB");
    xml += L"</keyMaterial></sharedKey></security></MSM></WLANProfile>";
    return xml;
}

} // namespace

extern "C" {

// Replaces all saved profiles and restarts the count of plain key requests. A listError other than
// ERROR_SUCCESS makes WlanGetProfileList fail, while WlanGetProfile still finds the profiles by
// name.
void FakeWlanSetProfiles(const FakeWlanProfile* profiles, unsigned long count,
                         unsigned long listError)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.profiles.assign(profiles, profiles + count);
    s.profileListError = listError;
    s.plainKeyRequests = 0;
}

void FakeWlanSetScenario(int scenario)
{
    // Scans already started must report first, or a late one could mark its interface as scanned
    // after the set is cleared below, and the new scenario would begin with the extra network. It
    // comes before the lock because the notifiers need the mutex.
    joinNotifiers();
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.scenario = static_cast<FakeScenario>(scenario);
    s.scanned.clear();
    s.scansRequested = 0;
    // Releases a WlanEnumInterfaces call that EnumHangs was holding.
    s.scenarioChanged.notify_all();
}

// Sets the one connection that the queries describe, or with null goes back to the two fixed
// interfaces. Pending scans are joined first, so none started under the old setting reports under
// the new one.
void FakeWlanSetConnection(const FakeWlanConnection* connection)
{
    joinNotifiers();
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.connection.reset();
    if (connection)
        s.connection = *connection;
}

// After a clean run openHandles, unfreedAllocations and callbacksRegistered are back at 0.
// scansRequested counts from the last scenario change and plainKeyRequests from the last
// FakeWlanSetProfiles.
void FakeWlanGetCounts(FakeWlanCounts* counts)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    counts->openHandles = s.openHandles;
    counts->unfreedAllocations = long(s.allocations.size());
    counts->badFrees = s.badFrees;
    counts->scansRequested = s.scansRequested;
    counts->callbacksRegistered = s.callback ? 1 : 0;
    counts->plainKeyRequests = s.plainKeyRequests;
}

DWORD WINAPI WlanOpenHandle(DWORD, PVOID, PDWORD negotiatedVersion, PHANDLE handle)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    // A refused open returns before the count goes up, so the caller owes no WlanCloseHandle for
    // it.
    if (s.scenario == FakeScenario::ServiceNotRunning)
        return ERROR_SERVICE_NOT_ACTIVE;
    ++s.openHandles;
    *negotiatedVersion = 2;
    *handle = clientHandle;
    return ERROR_SUCCESS;
}

// Like Windows, closing waits for callbacks in progress and ends the registration.
DWORD WINAPI WlanCloseHandle(HANDLE handle, PVOID)
{
    if (handle != clientHandle)
        return ERROR_INVALID_HANDLE;
    // Must come before the lock, since the notifiers need the mutex to finish. Once it returns,
    // callbacks of scans already started are over and the caller may destroy the context it
    // registered.
    joinNotifiers();
    State& s = state();
    const std::lock_guard lock(s.mutex);
    --s.openHandles;
    s.callback = nullptr;
    s.context = nullptr;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanEnumInterfaces(HANDLE handle, PVOID, PWLAN_INTERFACE_INFO_LIST* list)
{
    if (handle != clientHandle)
        return ERROR_INVALID_HANDLE;
    bool none = false;
    std::optional<FakeWlanConnection> connection;
    {
        State& s = state();
        std::unique_lock lock(s.mutex);
        // Blocks while the scenario is EnumHangs. The wait gives up the mutex, so
        // FakeWlanSetScenario can still get in to change the scenario and end it.
        s.scenarioChanged.wait(lock, [&] { return s.scenario != FakeScenario::EnumHangs; });
        none = s.scenario == FakeScenario::ZeroInterfaces;
        connection = s.connection;
    }
    // ZeroInterfaces wins over a connection that is set; otherwise a connection gives one
    // interface and its absence gives the fixed two.
    const DWORD count = none ? 0 : connection ? 1 : 2;
    auto* result = static_cast<PWLAN_INTERFACE_INFO_LIST>(
        allocate(sizeof(WLAN_INTERFACE_INFO_LIST) + count * sizeof(WLAN_INTERFACE_INFO)));
    result->dwNumberOfItems = count;
    if (!none && connection) {
        WLAN_INTERFACE_INFO& only = result->InterfaceInfo[0];
        only.InterfaceGuid = connection->interfaceGuid;
        // At most 255 characters are copied into a field of 256, so the zeroed last one ends the
        // string.
        std::wstring(L"Fake WLAN adapter").copy(only.strInterfaceDescription, 255);
        only.isState = connection->connected ? wlan_interface_state_connected
                                             : wlan_interface_state_disconnected;
    } else if (!none) {
        result->InterfaceInfo[0].InterfaceGuid = firstInterface;
        result->InterfaceInfo[0].isState = wlan_interface_state_connected;
        result->InterfaceInfo[1].InterfaceGuid = secondInterface;
        result->InterfaceInfo[1].isState = wlan_interface_state_disconnected;
    }
    *list = result;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanRegisterNotification(HANDLE handle, DWORD source, WINBOOL,
                                      WLAN_NOTIFICATION_CALLBACK callback, PVOID context, PVOID,
                                      PDWORD)
{
    if (handle != clientHandle)
        return ERROR_INVALID_HANDLE;
    State& s = state();
    const std::lock_guard lock(s.mutex);
    // Registering for no source is how a caller unregisters. It does not wait for a callback that
    // notify has already picked up; WlanCloseHandle does.
    if (source == WLAN_NOTIFICATION_SOURCE_NONE) {
        s.callback = nullptr;
        s.context = nullptr;
    } else {
        s.callback = callback;
        s.context = context;
    }
    return ERROR_SUCCESS;
}

// Returns at once and leaves the outcome to a notifier thread. The request is counted before the
// scenario is looked at, so refused scans count too.
DWORD WINAPI WlanScan(HANDLE handle, const GUID* guid, const PDOT11_SSID, const PWLAN_RAW_DATA,
                      PVOID)
{
    if (handle != clientHandle)
        return ERROR_INVALID_HANDLE;
    State& s = state();
    const std::lock_guard lock(s.mutex);
    ++s.scansRequested;
    switch (s.scenario) {
    case FakeScenario::ScanDenied: return ERROR_ACCESS_DENIED;
    case FakeScenario::ScanRefused: return ERROR_BUSY;
    // Reports success but starts no thread, so a caller gets past this only by a timeout of its
    // own.
    case FakeScenario::ScanNeverReports: return ERROR_SUCCESS;
    case FakeScenario::ScanFails:
        s.notifiers.emplace_back(notify, *guid, DWORD(wlan_notification_acm_scan_fail));
        return ERROR_SUCCESS;
    // Scenarios that do not concern scanning end up here too, and the scan completes normally.
    default:
        s.notifiers.emplace_back(notify, *guid, DWORD(wlan_notification_acm_scan_complete));
        return ERROR_SUCCESS;
    }
}

DWORD WINAPI WlanGetAvailableNetworkList(HANDLE handle, const GUID* guid, DWORD, PVOID,
                                         PWLAN_AVAILABLE_NETWORK_LIST* list)
{
    if (handle != clientHandle)
        return ERROR_INVALID_HANDLE;
    bool scanned = false;
    std::optional<FakeWlanConnection> connection;
    {
        const std::lock_guard lock(state().mutex);
        if (state().scenario == FakeScenario::ListDenied)
            return ERROR_ACCESS_DENIED;
        scanned = state().scanned.count(key(*guid)) != 0;
        connection = state().connection;
    }
    // With a connection set, neither the interface asked for nor a completed scan changes the
    // list.
    const std::vector<Network> networks =
        connection ? networksOf(*connection) : networksOf(*guid, scanned);
    auto* result = static_cast<PWLAN_AVAILABLE_NETWORK_LIST>(allocate(
        sizeof(WLAN_AVAILABLE_NETWORK_LIST) + networks.size() * sizeof(WLAN_AVAILABLE_NETWORK)));
    result->dwNumberOfItems = DWORD(networks.size());
    for (std::size_t i = 0; i < networks.size(); ++i) {
        const Network& from = networks[i];
        WLAN_AVAILABLE_NETWORK& to = result->Network[i];
        from.profile.copy(to.strProfileName, 255);
        to.dot11Ssid.uSSIDLength = ULONG(from.ssid.size());
        from.ssid.copy(reinterpret_cast<char*>(to.dot11Ssid.ucSSID), 32);
        to.dot11BssType = DOT11_BSS_TYPE(from.bssType);
        to.uNumberOfBssids = from.bssids;
        to.bNetworkConnectable = from.connectable;
        to.uNumberOfPhyTypes = from.phyTypes;
        to.wlanSignalQuality = from.quality;
        to.bSecurityEnabled = from.security;
        to.dot11DefaultAuthAlgorithm = DOT11_AUTH_ALGORITHM(from.auth);
        to.dot11DefaultCipherAlgorithm = DOT11_CIPHER_ALGORITHM(from.cipher);
        to.dwFlags = from.flags;
    }
    *list = result;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanGetNetworkBssList(HANDLE handle, const GUID* guid, const PDOT11_SSID ssid,
                                   DOT11_BSS_TYPE bssType, WINBOOL security, PVOID,
                                   PWLAN_BSS_LIST* list)
{
    if (handle != clientHandle || !guid || !list)
        return ERROR_INVALID_PARAMETER;
    bool scanned = false;
    std::optional<FakeWlanConnection> connection;
    {
        const std::lock_guard lock(state().mutex);
        scanned = state().scanned.count(key(*guid)) != 0;
        connection = state().connection;
    }
    // Only this path accepts a null SSID, which asks for the networks in others as well. Without a
    // connection the SSID is required.
    if (connection)
        return connectionBssList(*connection, ssid, list);
    if (!ssid)
        return ERROR_INVALID_PARAMETER;
    const std::string wanted(reinterpret_cast<const char*>(ssid->ucSSID), ssid->uSSIDLength);
    for (const Network& network : networksOf(*guid, scanned)) {
        // Name, BSS type and security must all agree. Asking the first interface for HomeNet as
        // type 1 with security gives two entries, at -60 and -54; the same name without security
        // gives ERROR_NOT_FOUND.
        if (network.ssid != wanted || DWORD(bssType) != network.bssType
            || bool(security) != bool(network.security))
            continue;
        if (network.rssi.empty())
            return ERROR_NOT_FOUND;
        const std::size_t count = network.rssi.size();
        auto* result = static_cast<PWLAN_BSS_LIST>(
            allocate(sizeof(WLAN_BSS_LIST) + count * sizeof(WLAN_BSS_ENTRY)));
        result->dwTotalSize = DWORD(sizeof(WLAN_BSS_LIST) + count * sizeof(WLAN_BSS_ENTRY));
        result->dwNumberOfItems = DWORD(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Only the SSID and signal strength are filled in; address, frequency and link quality
            // stay zero in these entries.
            result->wlanBssEntries[i].dot11Ssid = *ssid;
            result->wlanBssEntries[i].lRssi = network.rssi[i];
        }
        *list = result;
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_FOUND;
}

// The current connection and its channel, for the interface of the connection a test set.
DWORD WINAPI WlanQueryInterface(HANDLE handle, const GUID* guid, WLAN_INTF_OPCODE opcode, PVOID,
                                PDWORD dataSize, PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType)
{
    if (handle != clientHandle || !guid || !dataSize || !data)
        return ERROR_INVALID_PARAMETER;
    std::optional<FakeWlanConnection> connection;
    {
        const std::lock_guard lock(state().mutex);
        connection = state().connection;
    }
    // Queries work only for the interface of the connection set by the test, so the two fixed
    // interfaces have nothing to report.
    if (!connection || !IsEqualGUID(*guid, connection->interfaceGuid))
        return ERROR_NOT_FOUND;
    if (valueType)
        *valueType = wlan_opcode_value_type_query_only;
    switch (opcode) {
    case wlan_intf_opcode_current_connection: {
        if (!connection->connected)
            return ERROR_INVALID_STATE;
        auto* attributes =
            static_cast<PWLAN_CONNECTION_ATTRIBUTES>(allocate(sizeof(WLAN_CONNECTION_ATTRIBUTES)));
        attributes->isState = wlan_interface_state_connected;
        attributes->wlanConnectionMode = WLAN_CONNECTION_MODE(connection->connectionMode);
        std::wstring(connection->profileName).copy(attributes->strProfileName, 255);
        WLAN_ASSOCIATION_ATTRIBUTES& association = attributes->wlanAssociationAttributes;
        association.dot11Ssid.uSSIDLength = connection->ssidLength;
        std::memcpy(association.dot11Ssid.ucSSID, connection->ssid, 32);
        association.dot11BssType = dot11_BSS_type_infrastructure;
        // The same address as the connected entry of connectionBssList, which is how a caller can
        // find the frequency of the access point in use.
        std::memcpy(association.dot11Bssid, connectedBssid, 6);
        association.wlanSignalQuality = 80;
        attributes->wlanSecurityAttributes.bSecurityEnabled = TRUE;
        attributes->wlanSecurityAttributes.dot11AuthAlgorithm =
            DOT11_AUTH_ALGORITHM(connection->authAlgorithm);
        attributes->wlanSecurityAttributes.dot11CipherAlgorithm = DOT11_CIPHER_ALGO_CCMP;
        *dataSize = sizeof(WLAN_CONNECTION_ATTRIBUTES);
        *data = attributes;
        return ERROR_SUCCESS;
    }
    case wlan_intf_opcode_channel_number: {
        // A channel of 0 makes this query fail while the current connection is still reported, so
        // a test can cover a connection whose channel is not available.
        if (!connection->connected || connection->channel == 0)
            return ERROR_INVALID_STATE;
        auto* channel = static_cast<PULONG>(allocate(sizeof(ULONG)));
        *channel = connection->channel;
        *dataSize = sizeof(ULONG);
        *data = channel;
        return ERROR_SUCCESS;
    }
    default: return ERROR_NOT_SUPPORTED;
    }
}

DWORD WINAPI WlanGetProfileList(HANDLE handle, const GUID* guid, PVOID,
                                PWLAN_PROFILE_INFO_LIST* list)
{
    if (handle != clientHandle || !guid || !list)
        return ERROR_INVALID_PARAMETER;
    // The same profiles are returned for every interface; guid is only checked for null.
    std::vector<FakeWlanProfile> profiles;
    {
        const std::lock_guard lock(state().mutex);
        if (state().profileListError != ERROR_SUCCESS)
            return state().profileListError;
        profiles = state().profiles;
    }
    auto* result = static_cast<PWLAN_PROFILE_INFO_LIST>(
        allocate(sizeof(WLAN_PROFILE_INFO_LIST) + profiles.size() * sizeof(WLAN_PROFILE_INFO)));
    result->dwNumberOfItems = DWORD(profiles.size());
    for (std::size_t i = 0; i < profiles.size(); ++i)
        std::wstring(profiles[i].name).copy(result->ProfileInfo[i].strProfileName, 255);
    *list = result;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanGetProfile(HANDLE handle, const GUID* guid, LPCWSTR name, PVOID, LPWSTR* xml,
                            DWORD* flags, DWORD* grantedAccess)
{
    if (handle != clientHandle || !guid || !name || !xml)
        return ERROR_INVALID_PARAMETER;
    // flags carries the request in and a result out, so it has to be read here before it is
    // overwritten below.
    const bool plain = flags && (*flags & getPlaintextKey) != 0;
    std::optional<FakeWlanProfile> found;
    {
        const std::lock_guard lock(state().mutex);
        // Counted before the lookup, so a request for the key of an unknown profile counts as
        // well.
        if (plain)
            ++state().plainKeyRequests;
        // The loop does not stop at a match, so of several profiles with the same name the last
        // one is returned.
        for (const FakeWlanProfile& profile : state().profiles) {
            if (std::wstring(profile.name) == name)
                found = profile;
        }
    }
    if (!found)
        return ERROR_NOT_FOUND;
    // Asking for the key is not enough: without keyInClear the call still succeeds but returns the
    // protected form. The caller has to read the protected element to know which one it got.
    const std::wstring text = profileXml(*found, plain && found->keyInClear);
    auto* result = static_cast<LPWSTR>(allocate((text.size() + 1) * sizeof(WCHAR)));
    text.copy(result, text.size());
    *xml = result;
    if (flags)
        *flags = 0;
    if (grantedAccess)
        *grantedAccess = readAccess;
    return ERROR_SUCCESS;
}

// Sets the results of the action calls and forgets the calls recorded so far. Null restores the
// zeroed answers, under which each action succeeds and WlanConnect does not hang.
void FakeWlanSetActionAnswers(const FakeWlanActionAnswers* answers)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.answers = answers ? *answers : FakeWlanActionAnswers{};
    s.calls.clear();
    s.scenarioChanged.notify_all();
}

// Copies the oldest calls, up to capacity, and returns how many were recorded in all. With three
// calls and a capacity of 2 it fills two and returns 3; with a capacity of 0 the pointer is not
// used.
unsigned long FakeWlanGetCalls(FakeWlanCall* calls, unsigned long capacity)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    for (std::size_t i = 0; i < s.calls.size() && i < capacity; ++i)
        calls[i] = s.calls[i];
    return static_cast<unsigned long>(s.calls.size());
}

DWORD WINAPI WlanConnect(HANDLE handle, const GUID* guid,
                         const PWLAN_CONNECTION_PARAMETERS parameters, PVOID)
{
    if (handle != clientHandle || !guid || !parameters)
        return ERROR_INVALID_PARAMETER;
    // Starts zeroed, so text copied up to 4095 characters stays terminated and options the caller
    // left out read as absent. Calls rejected above for bad arguments are not recorded.
    FakeWlanCall call{};
    std::strcpy(call.function, "WlanConnect");
    call.interfaceGuid = *guid;
    call.mode = parameters->wlanConnectionMode;
    call.flags = parameters->dwFlags;
    if (parameters->strProfile)
        std::wstring(parameters->strProfile).copy(call.profile, 4095);
    if (parameters->pDot11Ssid) {
        call.hasSsid = true;
        call.ssidLength = parameters->pDot11Ssid->uSSIDLength;
        std::memcpy(call.ssid, parameters->pDot11Ssid->ucSSID, 32);
    }
    if (const PDOT11_BSSID_LIST bssids = parameters->pDesiredBssidList) {
        call.hasBssidList = true;
        call.listType = bssids->Header.Type;
        call.listRevision = bssids->Header.Revision;
        call.listSize = bssids->Header.Size;
        // Keeps the number the caller gave, while only the first 4 addresses are copied: a list of
        // 6 is recorded as 6 with 4 addresses.
        call.bssidCount = bssids->uNumOfEntries;
        for (ULONG i = 0; i < bssids->uNumOfEntries && i < 4; ++i)
            std::memcpy(call.bssids[i], bssids->BSSIDs[i], 6);
    }
    call.bssType = parameters->dot11BssType;
    State& s = state();
    std::unique_lock lock(s.mutex);
    // Recorded before the wait, so a test can see the call while it is still hanging. The wait
    // gives up the mutex, which lets FakeWlanGetCalls read the record and FakeWlanSetActionAnswers
    // end the wait.
    s.calls.push_back(call);
    s.scenarioChanged.wait(lock, [&] { return !s.answers.connectHangs; });
    // Read after the wait, so a call that hung returns the answer set when it was released, not
    // the one in force when it began.
    return parameters->wlanConnectionMode == wlan_connection_mode_temporary_profile
               ? s.answers.temporaryConnectError
               : s.answers.connectError;
}

DWORD WINAPI WlanSetProfile(HANDLE handle, const GUID* guid, DWORD flags, LPCWSTR xml,
                            LPCWSTR security, WINBOOL overwrite, PVOID, DWORD* reason)
{
    if (handle != clientHandle || !guid || !xml || !reason)
        return ERROR_INVALID_PARAMETER;
    FakeWlanCall call{};
    std::strcpy(call.function, "WlanSetProfile");
    call.interfaceGuid = *guid;
    call.flags = flags;
    // The profile field holds the XML here, cut at 4095 characters, and not a profile name as in
    // WlanDeleteProfile.
    std::wstring(xml).copy(call.profile, 4095);
    call.overwrite = overwrite != FALSE;
    *reason = 0;
    const std::lock_guard lock(state().mutex);
    // Recorded before the security argument is checked, so a call refused for it still shows up in
    // the record.
    state().calls.push_back(call);
    // An all-user profile's security descriptor is no business of a per-user one.
    if (security)
        return ERROR_INVALID_PARAMETER;
    return state().answers.setProfileError;
}

// Only records the name and gives the set answer; the profile stays in the list that
// WlanGetProfileList returns.
DWORD WINAPI WlanDeleteProfile(HANDLE handle, const GUID* guid, LPCWSTR name, PVOID)
{
    if (handle != clientHandle || !guid || !name)
        return ERROR_INVALID_PARAMETER;
    FakeWlanCall call{};
    std::strcpy(call.function, "WlanDeleteProfile");
    call.interfaceGuid = *guid;
    std::wstring(name).copy(call.profile, 4095);
    const std::lock_guard lock(state().mutex);
    state().calls.push_back(call);
    return state().answers.deleteProfileError;
}

// The connection set by the test is left alone, so WlanQueryInterface goes on reporting it after a
// successful disconnect.
DWORD WINAPI WlanDisconnect(HANDLE handle, const GUID* guid, PVOID)
{
    if (handle != clientHandle || !guid)
        return ERROR_INVALID_PARAMETER;
    FakeWlanCall call{};
    std::strcpy(call.function, "WlanDisconnect");
    call.interfaceGuid = *guid;
    const std::lock_guard lock(state().mutex);
    state().calls.push_back(call);
    return state().answers.disconnectError;
}

VOID WINAPI WlanFreeMemory(PVOID memory)
{
    State& s = state();
    {
        const std::lock_guard lock(s.mutex);
        // Erasing the address is the check and the bookkeeping in one step. A pointer that did not
        // come from allocate, was freed before or is null is counted and left untouched, so the
        // process survives for the test to read badFrees.
        if (s.allocations.erase(memory) == 0) {
            ++s.badFrees;
            return;
        }
    }
    ::operator delete(memory);
}

} // extern "C"
