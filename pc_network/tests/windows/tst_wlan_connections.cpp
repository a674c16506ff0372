// The WLAN connection calls under wine, against the fake wlanapi.dll beside this program, which
// records every call that would change the connection: the band move's WlanConnect with one
// access point and the hand-back without, the join of an open network with a temporary profile
// and its fallback through a saved one, what leaving undoes, refusals, the scan, and a hung WLAN
// AutoConfig.
#include <windows.h>

#include <ntddndis.h>
#include <wlanapi.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "fake_wlanapi.h"
#include "wine_test.h"
#include "wlan_connections.h"

using namespace pc_network::win32;
using namespace std::chrono_literals;

namespace {

// The checks drive the connection calls of wlan_connections.h and compare what the fake
// wlanapi.dll recorded. A case sets the fake's connection, scenario or answers through the
// function pointers held here, makes its calls, then reads back the recorded calls and the counts
// of what is still handed out. It returns an empty string when all held and otherwise a text
// naming the first mismatch, which main hands to WineTestRun. The fake's state is shared by the
// cases and outlives each of them, so a case sets what it depends on, and main runs them one after
// another.
struct Fake
{
    FakeWlanSetScenarioFunction setScenario;
    FakeWlanSetConnectionFunction setConnection;
    FakeWlanSetActionAnswersFunction setAnswers;
    FakeWlanGetCallsFunction getCalls;
    FakeWlanGetCountsFunction getCounts;
};

// The same identifier twice, as the API takes it and as the app writes it. The last eight bytes
// are split two and six in the text: 1, 2 become 0102 and 3 to 8 become 030405060708. Change both
// together, since the checks compare either form.
const GUID interfaceGuid = {0x4A4B4C4D, 0x1234, 0xABCD, {1, 2, 3, 4, 5, 6, 7, 8}};
const std::string interfaceText = "{4A4B4C4D-1234-ABCD-0102-030405060708}";
// The fake's access points of the connected network: its neighbour on 2.4 GHz and the one the
// PC is associated with.
const Bssid neighbour = {0x02, 0, 0, 0, 0, 0x02};
const Bssid associated = {0x02, 0, 0, 0, 0, 0x01};
// Neither this access point nor its network belongs to HomeNet. It is the target of the joins and
// the third entry a scan or a read is expected to hear.
const Bssid controller = {0x02, 0x5a, 0x45, 0x4c, 0, 0x33};
const std::string controllerSsid = "ZEL_RM318_Temp";
// The two modes tell a connection through a profile saved in Windows from one whose profile XML is
// passed along with the call. The checks compare them with the recorded mode.
constexpr DWORD modeProfile = wlan_connection_mode_profile;
constexpr DWORD modeTemporary = wlan_connection_mode_temporary_profile;
// ERROR_NOT_SUPPORTED, as a Windows that cannot connect with a temporary profile answers.
constexpr DWORD notSupported = 50;

// Builds the connection that most cases start from: associated with HomeNet on 5 GHz, with the
// controller's network heard beside it. The fake takes frequencies in kHz, while the app's results
// are in MHz, so 5180000 here is expected back as 5180 and 2412000 as 2412. A caller may change
// its copy before handing it to the fake.
FakeWlanConnection homeOn5GHz()
{
    FakeWlanConnection connection{};
    connection.interfaceGuid = interfaceGuid;
    connection.connected = true;
    std::memcpy(connection.ssid, "HomeNet", 7);
    connection.ssidLength = 7;
    connection.authAlgorithm = 7;
    connection.bssFrequencyKHz = 5180000;
    std::wcsncpy(connection.profileName, L"HomeNet", 63);
    FakeWlanBss& other = connection.others[0];
    std::memcpy(other.bssid, controller.data(), 6);
    std::memcpy(other.ssid, controllerSsid.data(), controllerSsid.size());
    // The SSID is bytes with a length and no terminator, here 14 bytes.
    other.ssidLength = ULONG(controllerSsid.size());
    other.frequencyKHz = 2412000;
    other.linkQuality = 75;
    connection.otherCount = 1;
    return connection;
}

// Copies the recorded calls out of the fake. The buffer holds 16, and the number returned is
// capped at 16 before the resize, so a longer record is cut short and never padded with empty
// entries. The cases here expect at most four calls.
std::vector<FakeWlanCall> calls(const Fake& fake)
{
    std::vector<FakeWlanCall> made(16);
    made.resize(std::min<unsigned long>(fake.getCalls(made.data(), 16), 16));
    return made;
}

// Joins the function names in the order of the calls, for example "WlanDisconnect,
// WlanDeleteProfile". An empty record gives "none", so that expected texts can ask for no calls in
// the same way as for some.
std::string functions(const std::vector<FakeWlanCall>& made)
{
    std::string names;
    for (const FakeWlanCall& call : made)
        names += (names.empty() ? "" : ", ") + std::string(call.function);
    return names.empty() ? "none" : names;
}

bool contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Everything the API handed out was given back.
std::string leftOver(const Fake& fake)
{
    FakeWlanCounts counts{};
    fake.getCounts(&counts);
    return fakeWlanLeftOver(counts);
}

// The calls made so far were exactly these WLAN functions.
std::string expectCalls(const Fake& fake, const std::string& expected)
{
    const std::string made = functions(calls(fake));
    return made == expected ? std::string() : "calls " + made + ", not " + expected;
}

// Compares one recorded WlanConnect with what it should have been and returns the first
// difference, or an empty string. An empty ssid means that no SSID may have been passed at all,
// and a null bssid that no BSSID list may have been passed. The band move uses both, the hand-back
// neither.
std::string checkConnect(const FakeWlanCall& call, DWORD mode, const std::wstring& profile,
                         const std::string& ssid, const Bssid* bssid)
{
    if (std::string(call.function) != "WlanConnect")
        return std::string(call.function) + " in place of WlanConnect";
    if (!IsEqualGUID(call.interfaceGuid, interfaceGuid))
        return "another interface";
    if (call.mode != mode)
        return "mode " + std::to_string(call.mode) + ", not " + std::to_string(mode);
    if (call.profile != profile)
        return "profile " + visible(std::wstring(call.profile));
    if (call.bssType != dot11_BSS_type_infrastructure || call.flags != 0)
        return "BSS type " + std::to_string(call.bssType) + ", flags " + std::to_string(call.flags);
    // Built from pointer and length because an SSID may hold a byte of any value and has no
    // terminator.
    const std::string given(reinterpret_cast<const char*>(call.ssid), call.ssidLength);
    // Two separate conditions: whether an SSID pointer was given must match, and so must the
    // bytes. Comparing only the bytes would let an empty SSID pass for an absent one.
    if (call.hasSsid != !ssid.empty() || given != ssid)
        return "SSID " + (call.hasSsid ? visible(given) : std::string("none"));
    // Returns here in both cases, so the list's fields are looked at only when a BSSID was
    // expected.
    if (!bssid)
        return call.hasBssidList ? "a BSSID list where Windows is to choose" : "";
    // The count is checked before the first entry is compared. One entry ties Windows to that
    // access point; a second would leave it a choice.
    if (!call.hasBssidList || call.bssidCount != 1
        || std::memcmp(call.bssids[0], bssid->data(), 6) != 0)
        return "not the one BSSID " + bssidText(*bssid);
    // DOT11_BSSID_LIST already has room for one BSSID, so its plain size is the right one for a
    // list of one.
    if (call.listType != NDIS_OBJECT_TYPE_DEFAULT
        || call.listRevision != DOT11_BSSID_LIST_REVISION_1
        || call.listSize != sizeof(DOT11_BSSID_LIST))
        return "the BSSID list's header is wrong";
    return {};
}

// Reads the connection in three states: connected through a saved profile, connected through a
// temporary one, and disconnected. Only the first may give a result. The fake is left disconnected
// at the end, which is why main sets the connection again afterwards.
std::string currentConnection(const Fake& fake)
{
    fake.setAnswers(nullptr);
    FakeWlanConnection connection = homeOn5GHz();
    fake.setConnection(&connection);
    const auto state = readWlanConnection(2000ms);
    if (!state)
        return "no connection read";
    if (state->interfaceGuid != interfaceText || state->profileName != L"HomeNet"
        || state->ssid != "HomeNet" || state->bssid != associated || state->frequencyMHz != 5180)
        return "read " + state->interfaceGuid + " " + visible(state->profileName) + " "
               + bssidText(state->bssid) + " " + std::to_string(state->frequencyMHz) + " MHz";
    // The order counts, as the vectors are compared whole. The first two come from the fake's own
    // HomeNet access points, and the third is the one that homeOn5GHz adds, with its 2412000 kHz
    // turned into 2412 MHz.
    const std::vector<BssEntry> heard{{neighbour, "HomeNet", 2437, 60},
                                      {associated, "HomeNet", 5180, 90},
                                      {controller, controllerSsid, 2412, 75}};
    if (state->heard != heard)
        return "heard " + std::to_string(state->heard.size()) + " access points, not as listed";

    // A connection that another app made with a temporary profile is not the app's to borrow,
    // nor is there one to borrow while disconnected.
    connection.connectionMode = modeTemporary;
    fake.setConnection(&connection);
    if (readWlanConnection(2000ms))
        return "a temporary profile's connection was offered";
    // Starts from a fresh connection, so that the temporary mode set above cannot be the reason
    // for the refusal and only the missing connection is tested.
    connection = homeOn5GHz();
    connection.connected = false;
    fake.setConnection(&connection);
    if (readWlanConnection(2000ms))
        return "a disconnected interface was offered";
    // The record has run since setAnswers at the top, so this covers all three reads.
    if (!calls(fake).empty())
        return "reading changed something: " + functions(calls(fake));
    return leftOver(fake);
}

// Moves to the neighbour and back, then checks both recorded calls. The move passes the SSID and
// one BSSID; the hand-back passes the same profile with an empty SSID and no BSSID, which must
// reach Windows as absent parameters, so that it chooses the access point itself again.
std::string bandMoveAndHandBack(const Fake& fake)
{
    fake.setAnswers(nullptr);
    const WlanOutcome moved =
        connectWithProfile(interfaceText, L"HomeNet", "HomeNet", neighbour, 2000ms);
    if (!moved.ok())
        return "move refused: " + moved.error;
    const WlanOutcome back =
        connectWithProfile(interfaceText, L"HomeNet", "", std::nullopt, 2000ms);
    if (!back.ok())
        return "hand-back refused: " + back.error;
    const std::vector<FakeWlanCall> made = calls(fake);
    // Must come before the indexing below, which relies on there being two calls.
    if (made.size() != 2)
        return "calls " + functions(made);
    if (const std::string problem =
            checkConnect(made[0], modeProfile, L"HomeNet", "HomeNet", &neighbour);
        !problem.empty())
        return "move: " + problem;
    if (const std::string problem = checkConnect(made[1], modeProfile, L"HomeNet", "", nullptr);
        !problem.empty())
        return "hand-back: " + problem;
    return leftOver(fake);
}

// One open network to join, with the forms its names must take in the profile XML. The SSID is
// given as bytes, the profile name as wide text.
struct JoinCase
{
    const char* name;
    std::string ssid;
    std::wstring profileName;
    // As the profile must hold them: the name, and the SSID's name element.
    std::wstring heldName;
    std::wstring nameElement;
    std::wstring hex;
};

// The second case shows what happens to bytes that text cannot hold. Its SSID has 8 bytes, so the
// hex has 16 digits and ends in 01FF unchanged. In the name element both last bytes become U+FFFD,
// since XML 1.0 does not allow U+0001 and 0xFF is not UTF-8. The exact SSID therefore survives
// only in the hex.
const JoinCase joinCases[] = {
    {"temporary join: the controller's network", controllerSsid,
     L"ZEL_RM318_Temp (ZEL Irrigation Control)", L"ZEL_RM318_Temp (ZEL Irrigation Control)",
     L"<name>ZEL_RM318_Temp</name>", L"<hex>5A454C5F524D3331385F54656D70</hex>"},
    // Markup, a control character and a byte that is no UTF-8 stay data.
    {"temporary join: a hostile name", std::string("<a&\"'>\x01\xff", 8),
     L"<a&\"'>\x01 (ZEL Irrigation Control)", L"<a&\"'>\xfffd (ZEL Irrigation Control)",
     L"<name>&lt;a&amp;&quot;&apos;&gt;\xfffd\xfffd</name>", L"<hex>3C612622273E01FF</hex>"},
};

// Joins with a temporary profile, checks the one WlanConnect and the XML it carried, then leaves.
// A single call also shows that the fallback through a saved profile was not taken, which fits the
// join's false removal flag.
std::string temporaryJoin(const Fake& fake, const JoinCase& test)
{
    fake.setAnswers(nullptr);
    const WlanJoinOutcome joined =
        joinOpenNetwork(interfaceText, test.ssid, test.profileName, controller, 2000ms);
    if (!joined.ok())
        return "refused: " + joined.error;
    // The join must carry the name as the profile holds it, which can differ from the name asked
    // for: in the second case U+0001 has become U+FFFD.
    if (joined.join != WlanJoin{interfaceText, test.heldName, false})
        return "join " + visible(joined.join.profileName)
               + (joined.join.removeWhenDone ? ", to be removed" : "");
    const std::vector<FakeWlanCall> made = calls(fake);
    if (made.size() != 1)
        return "calls " + functions(made);
    // In temporary mode the profile parameter is the XML itself. It is passed to checkConnect as
    // its own expected value, so that call checks the other parameters and the text is checked
    // part by part below.
    const std::wstring xml = made[0].profile;
    if (const std::string problem =
            checkConnect(made[0], modeTemporary, xml, test.ssid, &controller);
        !problem.empty())
        return problem;
    // Builds the expected profile name element, escaping the five characters that XML reserves. In
    // the second case <a& becomes &lt;a&amp; in the XML. The replacement happens per character, so
    // an ampersand that an escape brings in is not escaped again.
    std::wstring heldName = L"<name>";
    for (const wchar_t c : test.heldName) {
        if (c == L'<')
            heldName += L"&lt;";
        else if (c == L'>')
            heldName += L"&gt;";
        else if (c == L'&')
            heldName += L"&amp;";
        else if (c == L'"')
            heldName += L"&quot;";
        else if (c == L'\'')
            heldName += L"&apos;";
        else
            heldName += c;
    }
    // The closing tag and the start of SSIDConfig belong to the searched text, so that the
    // profile's own name is matched and not the name element inside SSID.
    heldName += L"</name><SSIDConfig>";
    // The hex must stand before the name within SSID, and the connection mode must be manual, so
    // that Windows does not join the network by itself.
    for (const std::wstring& part :
         {heldName, L"<SSID>" + test.hex + test.nameElement + L"</SSID>",
          std::wstring(L"<connectionType>ESS</connectionType><connectionMode>manual"),
          std::wstring(L"<authentication>open</authentication><encryption>none</encryption>")}) {
        if (!contains(xml, part))
            return "the profile lacks " + visible(part) + ": " + visible(xml);
    }
    // An open network has no key, so neither element may appear.
    if (contains(xml, L"sharedKey") || contains(xml, L"keyMaterial"))
        return "the profile carries a key: " + visible(xml);

    // Nothing was saved, so leaving only disconnects.
    fake.setAnswers(nullptr);
    const WlanOutcome left = leaveJoin(joined.join, 2000ms);
    if (!left.ok())
        return "leaving refused: " + left.error;
    if (const std::string problem = expectCalls(fake, "WlanDisconnect"); !problem.empty())
        return "leaving: " + problem;
    return leftOver(fake);
}

const std::wstring controllerProfile = L"ZEL_RM318_Temp (ZEL Irrigation Control)";

// Windows refuses the temporary profile: a user profile of the app's name is saved, connected,
// and deleted again when the join ends.
std::string savedProfileFallback(const Fake& fake)
{
    // Only the temporary connect is refused; the other answers stay zero, which means success.
    FakeWlanActionAnswers answers{};
    answers.temporaryConnectError = notSupported;
    fake.setAnswers(&answers);
    const WlanJoinOutcome joined =
        joinOpenNetwork(interfaceText, controllerSsid, controllerProfile, controller, 2000ms);
    if (!joined.ok())
        return "refused: " + joined.error;
    if (joined.join != WlanJoin{interfaceText, controllerProfile, true})
        return "the join is not marked for removal";
    // The first connect is the refused temporary one, and the third call repeats it with the
    // profile saved in between. The exact list is checked before the entries are indexed.
    const std::vector<FakeWlanCall> made = calls(fake);
    if (functions(made) != "WlanConnect, WlanSetProfile, WlanConnect")
        return "calls " + functions(made);
    const std::wstring xml = made[0].profile;
    // The saved profile must be the very text that was refused as a temporary one. It is saved for
    // the current user only and with overwrite set, so a profile of that name left from before
    // does not block the join.
    if (made[1].profile != xml || made[1].flags != WLAN_PROFILE_USER || !made[1].overwrite
        || !IsEqualGUID(made[1].interfaceGuid, interfaceGuid))
        return "WlanSetProfile not with the same XML as a user profile";
    if (const std::string problem =
            checkConnect(made[2], modeProfile, controllerProfile, controllerSsid, &controller);
        !problem.empty())
        return "connect with the saved profile: " + problem;

    // Empties the record, so that the list read after leaving holds only what leaving did.
    fake.setAnswers(nullptr);
    const WlanOutcome left = leaveJoin(joined.join, 2000ms);
    const std::vector<FakeWlanCall> undone = calls(fake);
    // The names are compared before undone[1] is read, so a shorter record ends the condition
    // first. The deletion must name the profile that the join saved.
    if (!left.ok() || functions(undone) != "WlanDisconnect, WlanDeleteProfile"
        || undone[1].profile != controllerProfile)
        return "leaving: " + left.error + " " + functions(undone);
    return leftOver(fake);
}

// The operation that a refusal case runs; refusal() turns it into the call.
enum class Step { move, handBack, join, leaveSaved };

// One refused operation: what the fake answers, what is run, and what must follow. The refusal
// text must occur in the error, while the call list must match exactly.
struct RefusalCase
{
    const char* name;
    FakeWlanActionAnswers answers;
    Step step;
    // In the error, and the calls made.
    const char* refusal;
    const char* calls;
};

// The answers are given by position: the errors for connecting with a saved profile, connecting
// with a temporary one, saving, deleting and disconnecting, then the hang. In the fourth case the
// temporary connect gets 50 and the saved one 1397, so the error reported must be that of the last
// attempt, not of the first.
const RefusalCase refusalCases[] = {
    {"refused: the band move",
     {5, 0, 0, 0, 0, false},
     Step::move,
     "WlanConnect, error 5",
     "WlanConnect"},
    {"refused: the hand-back",
     {1168, 0, 0, 0, 0, false},
     Step::handBack,
     "WlanConnect, error 1168",
     "WlanConnect"},
    {"refused: both ways of joining",
     {0, notSupported, 5, 0, 0, false},
     Step::join,
     "WlanSetProfile, error 5",
     "WlanConnect, WlanSetProfile"},
    // The saved profile is not left behind when its connection is refused.
    {"refused: the saved profile's connection",
     {1397, notSupported, 0, 0, 0, false},
     Step::join,
     "WlanConnect, error 1397",
     "WlanConnect, WlanSetProfile, WlanConnect, WlanDeleteProfile"},
    // The profile goes even when the disconnect is refused.
    {"refused: the disconnect",
     {0, 0, 0, 0, 5023, false},
     Step::leaveSaved,
     "WlanDisconnect, error 5023",
     "WlanDisconnect, WlanDeleteProfile"},
    {"refused: the profile's removal",
     {0, 0, 0, 5, 0, false},
     Step::leaveSaved,
     "WlanDeleteProfile, error 5",
     "WlanDisconnect, WlanDeleteProfile"},
};

// Runs the case's step against its answers and checks the error, the calls and what is left over.
// A step that wrongly succeeds fails too, because its error would not name the refused function.
std::string refusal(const Fake& fake, const RefusalCase& test)
{
    fake.setAnswers(&test.answers);
    std::string error;
    switch (test.step) {
    case Step::move:
        error = connectWithProfile(interfaceText, L"HomeNet", "HomeNet", neighbour, 2000ms).error;
        break;
    case Step::handBack:
        error = connectWithProfile(interfaceText, L"HomeNet", "", std::nullopt, 2000ms).error;
        break;
    case Step::join: {
        const WlanJoinOutcome joined =
            joinOpenNetwork(interfaceText, controllerSsid, controllerProfile, controller, 2000ms);
        // A refused join must give back an empty join, so that a caller has nothing to leave or
        // remove later.
        if (joined.ok() || joined.join != WlanJoin{})
            return "a refused join gave a join";
        error = joined.error;
        break;
    }
    case Step::leaveSaved:
        // The join is written by hand instead of made first, so the record holds only what leaving
        // did. The true asks for the profile's removal.
        error = leaveJoin({interfaceText, controllerProfile, true}, 2000ms).error;
        break;
    }
    if (!contains(error, test.refusal))
        return "error \"" + error + "\" does not name " + test.refusal;
    if (const std::string problem = expectCalls(fake, test.calls); !problem.empty())
        return problem;
    return leftOver(fake);
}

// With the service stopped, the move and the join must say so in their errors, and the scan must
// give nothing.
std::string serviceNotRunning(const Fake& fake)
{
    fake.setAnswers(nullptr);
    fake.setScenario(int(FakeScenario::ServiceNotRunning));
    const WlanOutcome moved =
        connectWithProfile(interfaceText, L"HomeNet", "HomeNet", neighbour, 2000ms);
    const WlanJoinOutcome joined =
        joinOpenNetwork(interfaceText, controllerSsid, controllerProfile, controller, 2000ms);
    const auto scanned = scanWlan(300ms, 2000ms);
    // Set back before the checks, so that a failure returning early does not leave the service
    // stopped for the cases after it.
    fake.setScenario(int(FakeScenario::TwoInterfaces));
    if (!contains(moved.error, "not running") || !contains(joined.error, "not running"))
        return "errors \"" + moved.error + "\", \"" + joined.error + "\"";
    if (scanned)
        return "a scan without WLAN AutoConfig";
    return leftOver(fake);
}

// Passes arguments that must be refused before a call that changes the connection is made, which
// the empty record at the end proves.
std::string badArguments(const Fake& fake)
{
    fake.setAnswers(nullptr);
    // Empty, without braces, and of the right length but with a G where a hex digit belongs.
    for (const char* guid :
         {"", "4A4B4C4D-1234-ABCD-0102-030405060708", "{4A4B4C4D-1234-ABCD-0102-03040506070G}"}) {
        if (connectWithProfile(guid, L"HomeNet", "", std::nullopt, 2000ms).ok())
            return std::string("connected on the interface \"") + guid + "\"";
    }
    // An SSID has at most 32 bytes, so 33 is the first length too many. The empty name is refused
    // here although connectWithProfile takes an empty SSID: a profile already names its network, a
    // join has nothing else to go by.
    if (joinOpenNetwork(interfaceText, "", controllerProfile, std::nullopt, 2000ms).ok()
        || joinOpenNetwork(interfaceText, std::string(33, 'x'), controllerProfile, std::nullopt,
                           2000ms)
               .ok())
        return "joined a network name of no or 33 bytes";
    if (connectWithProfile(interfaceText, L"", "", std::nullopt, 2000ms).ok())
        return "connected without a profile";
    // One text has a digit that is not hex and one a colon too many at its end. The last check is
    // a round trip: what bssidText writes must be readable again.
    if (parseBssid("02:00:00:00:00:0g") || parseBssid("02:00:00:00:00:01:")
        || !parseBssid(bssidText(controller)))
        return "BSSID text";
    return expectCalls(fake, "none");
}

// Scans under different behaviours of the service. A scan that never reports its end or is refused
// still gives the access points known, while a denied one gives nothing.
std::string scanCase(const Fake& fake)
{
    fake.setAnswers(nullptr);
    FakeWlanConnection connection = homeOn5GHz();
    fake.setConnection(&connection);
    const auto counted = [&] {
        FakeWlanCounts counts{};
        fake.getCounts(&counts);
        return counts;
    };
    // The three scenarios share one expectation: a result with three access points, the
    // controller's last.
    for (const FakeScenario scenario :
         {FakeScenario::TwoInterfaces, FakeScenario::ScanNeverReports, FakeScenario::ScanRefused}) {
        fake.setScenario(int(scenario));
        const auto scanned = scanWlan(300ms, 2000ms);
        // Read while the scenario still holds, before it is switched back below. Each pass expects
        // exactly one scan request, so the counts must belong to this pass alone.
        const FakeWlanCounts counts = counted();
        fake.setScenario(int(FakeScenario::TwoInterfaces));
        if (!scanned || scanned->interfaceGuid != interfaceText || scanned->heard.size() != 3
            || scanned->heard[2] != BssEntry{controller, controllerSsid, 2412, 75})
            return "scenario " + std::to_string(int(scenario)) + ": not the access points heard";
        // A callback still registered could be called after the scan that waited for it has
        // returned.
        if (counts.scansRequested != 1 || counts.callbacksRegistered != 0)
            return "scans " + std::to_string(counts.scansRequested) + ", callbacks left "
                   + std::to_string(counts.callbacksRegistered);
    }
    fake.setScenario(int(FakeScenario::ScanDenied));
    const auto denied = scanWlan(300ms, 2000ms);
    fake.setScenario(int(FakeScenario::TwoInterfaces));
    if (denied)
        return "a scan Windows denied gave access points";
    if (!calls(fake).empty())
        return "scanning changed something: " + functions(calls(fake));
    return leftOver(fake);
}

// Waits (boundedly) until the fake has recorded these calls.
bool recorded(const Fake& fake, const std::string& expected)
{
    // At most 100 looks with 20 ms between them, about two seconds. The whole list must match, so
    // a list still growing is looked at again.
    for (int i = 0; i < 100; ++i) {
        if (functions(calls(fake)) == expected)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A hung WLAN AutoConfig costs one wait; the next call errs at once, and a join that goes
// through after it was given up is undone, saved profile and all.
std::string serviceHangs(const Fake& fake)
{
    FakeWlanActionAnswers answers{};
    answers.connectHangs = true;
    fake.setAnswers(&answers);
    // The time covers the hung move and the leave after it, and is taken before the service is
    // released.
    const auto started = std::chrono::steady_clock::now();
    const WlanOutcome moved =
        connectWithProfile(interfaceText, L"HomeNet", "HomeNet", neighbour, 300ms);
    const WlanOutcome left = leaveJoin({interfaceText, controllerProfile, true}, 300ms);
    const auto waited = std::chrono::steady_clock::now() - started;
    // Released before the results are checked, so that an early return does not leave the given-up
    // call hanging.
    answers.connectHangs = false;
    fake.setAnswers(&answers);
    if (moved.ok() || left.ok())
        return "a hung service accepted a call";
    if (waited > 1500ms)
        return "waited " + std::to_string(waited / 1ms) + " ms";
    // The leave asked for a disconnect and a profile removal. Neither may show up, as it had to
    // fail without reaching the service.
    if (!recorded(fake, "none"))
        return "a call was made while the service hung: " + functions(calls(fake));
    // The given-up move ends once the service answers; then calls are made again.
    for (int i = 0; i < 100 && !readWlanConnection(2000ms); ++i)
        std::this_thread::sleep_for(20ms);

    // Now the join hangs in its first WlanConnect. Once released, that call is refused with 50,
    // which sends the given-up join on to the saved profile.
    answers.temporaryConnectError = notSupported;
    answers.connectHangs = true;
    fake.setAnswers(&answers);
    const WlanJoinOutcome joined =
        joinOpenNetwork(interfaceText, controllerSsid, controllerProfile, controller, 300ms);
    if (joined.ok())
        return "a hung join was reported as joined";
    answers.connectHangs = false;
    fake.setAnswers(&answers);
    // The hung WlanConnect is not in the list, because setAnswers began a new record when it
    // released the service. The late join then saves its profile and connects, finds that nobody
    // waits for it any more, and disconnects and deletes the profile.
    if (!recorded(fake, "WlanSetProfile, WlanConnect, WlanDisconnect, WlanDeleteProfile"))
        return "the late join was not undone: " + functions(calls(fake));
    // Waits for the given-up join to finish, so that the handles and memory it still held are not
    // counted as left over.
    for (int i = 0; i < 100 && !readWlanConnection(2000ms); ++i)
        std::this_thread::sleep_for(20ms);
    fake.setAnswers(nullptr);
    return leftOver(fake);
}

} // namespace

int main()
{
    // GetModuleHandleW finds only a module already loaded into the process, so this is the DLL
    // that the program itself runs against and not a second one.
    const HMODULE module = GetModuleHandleW(L"wlanapi.dll");
    const Fake fake{exported<FakeWlanSetScenarioFunction>(module, "FakeWlanSetScenario"),
                    exported<FakeWlanSetConnectionFunction>(module, "FakeWlanSetConnection"),
                    exported<FakeWlanSetActionAnswersFunction>(module, "FakeWlanSetActionAnswers"),
                    exported<FakeWlanGetCallsFunction>(module, "FakeWlanGetCalls"),
                    exported<FakeWlanGetCountsFunction>(module, "FakeWlanGetCounts")};
    // A wlanapi.dll other than the fake lacks these exports. Stopping here keeps the cases from
    // calling null pointers or a real WLAN service.
    if (!fake.setScenario || !fake.setConnection || !fake.setAnswers || !fake.getCalls
        || !fake.getCounts) {
        std::printf("FAIL!  : the fake wlanapi.dll is not the one loaded\n");
        return 1;
    }
    const FakeWlanConnection connection = homeOn5GHz();
    fake.setConnection(&connection);

    WineTestRun run;
    run.report("the current connection and what it hears", currentConnection(fake));
    // currentConnection left the fake disconnected; the cases after it need HomeNet again.
    fake.setConnection(&connection);
    run.report("band move with one BSSID, hand-back without", bandMoveAndHandBack(fake));
    for (const JoinCase& test : joinCases)
        run.report(test.name, temporaryJoin(fake, test));
    run.report("temporary profile refused: a saved one, deleted at leave",
               savedProfileFallback(fake));
    for (const RefusalCase& test : refusalCases)
        run.report(test.name, refusal(fake, test));
    run.report("WLAN AutoConfig not running", serviceNotRunning(fake));
    run.report("bad interface, network name, profile or BSSID", badArguments(fake));
    run.report("scan", scanCase(fake));
    run.report("WLAN AutoConfig hangs", serviceHangs(fake));
    return run.finish();
}
