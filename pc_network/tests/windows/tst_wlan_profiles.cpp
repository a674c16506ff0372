// The WLAN profiles under wine, against the fake wlanapi.dll beside this program: which profiles
// are listed, that a key leaves the API in the clear only when asked for and handed over, and
// that a failing or hanging WLAN service gives nothing.
#include <windows.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "fake_wlanapi.h"
#include "wine_test.h"
#include "wlan_profiles.h"

using namespace pc_network::win32;
using namespace std::chrono_literals;

namespace {

// The checks cover listing the WLAN profiles and reading one with its key. A case gives the fake
// wlanapi.dll its profiles or scenario through these function pointers, calls readWlanProfiles and
// readWlanProfileWithKey, and looks at the XML and the fake's counts. It returns an empty string
// when all held, otherwise the first mismatch, which main reports. Profiles and scenario stay set
// in the fake between cases, so a case that changes the scenario puts it back.
struct Fake
{
    FakeWlanSetScenarioFunction setScenario;
    FakeWlanSetConnectionFunction setConnection;
    FakeWlanSetProfilesFunction setProfiles;
    FakeWlanGetCountsFunction getCounts;
};

// Builds one WPA2 profile for the fake. The names and the key are cut at the given lengths, while
// the SSID is copied whole and must fit its field. keyInClear decides whether the fake gives out
// the key readable when asked to.
FakeWlanProfile profile(const wchar_t* name, const std::string& ssid, const wchar_t* key,
                        bool keyInClear)
{
    FakeWlanProfile made{};
    std::wcsncpy(made.name, name, 63);
    std::memcpy(made.ssid, ssid.data(), ssid.size());
    made.ssidLength = static_cast<unsigned long>(ssid.size());
    std::wcsncpy(made.authentication, L"WPA2PSK", 15);
    std::wcsncpy(made.key, key, 79);
    made.keyInClear = keyInClear;
    return made;
}

bool contains(const std::wstring& text, const wchar_t* part)
{
    return text.find(part) != std::wstring::npos;
}

// Everything the API handed out was given back.
std::string leftOver(const Fake& fake)
{
    FakeWlanCounts counts{};
    fake.getCounts(&counts);
    return fakeWlanLeftOver(counts);
}

// How often a key was requested in the clear. clearKey reads it before and after the one request
// that may do so.
long plainKeyRequests(const Fake& fake)
{
    FakeWlanCounts counts{};
    fake.getCounts(&counts);
    return counts.plainKeyRequests;
}

// Lists two profiles whose keys could both be had in the clear, then asks for the key of one. The
// order matters: the count must still be 0 after listing and exactly 1 after the request.
std::string clearKey(const Fake& fake)
{
    const FakeWlanProfile profiles[] = {profile(L"Home", "HomeNet", L"home-secret", true),
                                        profile(L"Other", "Other", L"other-secret", true)};
    fake.setProfiles(profiles, 2, ERROR_SUCCESS);
    const auto listed = readWlanProfiles(2000ms);
    if (!listed || listed->size() != 2)
        return "expected two profiles";
    // The hex is the SSID HomeNet byte by byte: 48 is H, 6F is o, and so on to 74 for t.
    if ((*listed)[0].name != L"Home" || !contains((*listed)[0].xml, L"<hex>486F6D654E6574</hex>"))
        return "first profile: " + visible((*listed)[0].xml);
    // The list carries no key in the clear, of any network.
    for (const WlanProfileEntry& entry : *listed) {
        // Both keys end in "secret", so this one search finds either of them.
        if (contains(entry.xml, L"secret") || !contains(entry.xml, L"<protected>true</protected>"))
            return "a listed profile holds its key: " + visible(entry.xml);
    }
    if (plainKeyRequests(fake) != 0)
        return "a key was asked for while listing";
    const auto home = readWlanProfileWithKey((*listed)[0].interfaceId, L"Home", 2000ms);
    if (!home || !contains(*home, L"<keyMaterial>home-secret</keyMaterial>")
        || !contains(*home, L"<protected>false</protected>"))
        return "the key of Home was not handed over";
    if (plainKeyRequests(fake) != 1)
        return "asked for " + std::to_string(plainKeyRequests(fake)) + " keys, not one";
    return leftOver(fake);
}

// Here the key stays protected even when it is asked for in the clear. The profile must still be
// given, marked as protected and without the readable key, and not be treated as a failure.
std::string protectedKey(const Fake& fake)
{
    const FakeWlanProfile profiles[] = {profile(L"Home", "HomeNet", L"home-secret", false)};
    fake.setProfiles(profiles, 1, ERROR_SUCCESS);
    const auto listed = readWlanProfiles(2000ms);
    if (!listed || listed->size() != 1)
        return "expected one profile";
    const auto home = readWlanProfileWithKey(listed->front().interfaceId, L"Home", 2000ms);
    if (!home || contains(*home, L"home-secret")
        || !contains(*home, L"<protected>true</protected>"))
        return "expected the protected key: " + (home ? visible(*home) : std::string("none"));
    return leftOver(fake);
}

// Having no profiles is a valid answer: the list must be present and empty, unlike the absent one
// that a stopped service gives.
std::string noProfile(const Fake& fake)
{
    fake.setProfiles(nullptr, 0, ERROR_SUCCESS);
    const auto listed = readWlanProfiles(2000ms);
    if (!listed || !listed->empty())
        return "expected an empty list";
    if (readWlanProfileWithKey({}, L"Home", 2000ms))
        return "a profile that does not exist was answered";
    return leftOver(fake);
}

// The fake has a profile but answers the listing with an error. No result and an empty list are
// both accepted; only a profile would be wrong.
std::string listRefused(const Fake& fake)
{
    const FakeWlanProfile profiles[] = {profile(L"Home", "HomeNet", L"home-secret", true)};
    fake.setProfiles(profiles, 1, ERROR_ACCESS_DENIED);
    const auto listed = readWlanProfiles(2000ms);
    if (listed && !listed->empty())
        return "a refused list gave profiles";
    return leftOver(fake);
}

std::string serviceNotRunning(const Fake& fake)
{
    fake.setScenario(int(FakeScenario::ServiceNotRunning));
    const auto listed = readWlanProfiles(2000ms);
    // Put back before the check, so that an early return does not leave the service stopped for
    // the next case.
    fake.setScenario(int(FakeScenario::TwoInterfaces));
    if (listed)
        return "expected nothing without WLAN AutoConfig";
    return leftOver(fake);
}

// A hung service costs one wait, then answers nothing at once while it still hangs.
std::string serviceHangs(const Fake& fake)
{
    const FakeWlanProfile profiles[] = {profile(L"Home", "HomeNet", L"home-secret", true)};
    fake.setProfiles(profiles, 1, ERROR_SUCCESS);
    // Hangs the service at the enumeration, so both reads below meet it.
    fake.setScenario(int(FakeScenario::EnumHangs));
    const auto started = std::chrono::steady_clock::now();
    const auto listed = readWlanProfiles(300ms);
    const auto again = readWlanProfileWithKey({}, L"Home", 300ms);
    // Taken before the service is released, so it covers the two reads and nothing else.
    const auto waited = std::chrono::steady_clock::now() - started;
    // Lets the abandoned call end, also when one of the checks below returns early.
    fake.setScenario(int(FakeScenario::TwoInterfaces));
    if (listed || again)
        return "a hung service answered";
    if (waited > 1500ms)
        return "waited " + std::to_string(waited / 1ms) + " ms";
    // The abandoned call ends once the service answers; the next one is asked again.
    for (int i = 0; i < 50 && !readWlanProfiles(2000ms); ++i)
        std::this_thread::sleep_for(20ms);
    return leftOver(fake);
}

} // namespace

int main()
{
    // Only a module already loaded is found, so the functions come from the DLL that the calls
    // under test use.
    const HMODULE module = GetModuleHandleW(L"wlanapi.dll");
    const Fake fake{exported<FakeWlanSetScenarioFunction>(module, "FakeWlanSetScenario"),
                    exported<FakeWlanSetConnectionFunction>(module, "FakeWlanSetConnection"),
                    exported<FakeWlanSetProfilesFunction>(module, "FakeWlanSetProfiles"),
                    exported<FakeWlanGetCountsFunction>(module, "FakeWlanGetCounts")};
    // Another wlanapi.dll would lack these exports, and the cases would then call null pointers.
    if (!fake.setScenario || !fake.setConnection || !fake.setProfiles || !fake.getCounts) {
        std::printf("FAIL!  : the fake wlanapi.dll is not the one loaded\n");
        return 1;
    }
    // One interface, so that each profile is listed once.
    FakeWlanConnection connection{};
    // The rest of the connection stays zero, connected included, so the profiles are listed
    // without a connection to any network.
    connection.interfaceGuid = {0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};
    fake.setConnection(&connection);

    WineTestRun run;
    run.report("clear key: only the asked profile, only once", clearKey(fake));
    run.report("protected key stays protected", protectedKey(fake));
    run.report("no profile", noProfile(fake));
    run.report("profile list refused", listRefused(fake));
    run.report("WLAN AutoConfig not running", serviceNotRunning(fake));
    run.report("WLAN AutoConfig hangs", serviceHangs(fake));
    return run.finish();
}
