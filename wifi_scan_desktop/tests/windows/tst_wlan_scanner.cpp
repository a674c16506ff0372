// The WLAN scanner against the fake wlanapi.dll that sits beside this program (run under
// wine with WINEDLLOVERRIDES="wlanapi=n" so that the fake is the one loaded).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_wlanapi.h"
#include "native/windows/wlan_scanner.h"

using wifi_scan_desktop::scanWlanNetworks;
using wifi_scan_desktop::WlanScanError;

namespace {

// Runs scanWlanNetworks once for each row of a scenario table and compares the returned JSON as
// exact text, so key order, network order and absent keys all count. The strings here are the
// expected objects, which are joined into whole answers that the table refers to. For each row
// main sets the scenario in the loaded fake, scans, and only then reads the fake's counts, which
// also show what was left open on a failing path. A row passes when the answer or error, the
// number of scans and the clean-up all match.
const std::string homeWithProfile =
    R"({"ProfileName":"HomeNet","SSID":"HomeNet","BSSNetworkType":"Infrastructure",)"
    R"("NumberOfBSSID":"2","Connectable":"Yes","NumberOfPHYTypesSupported":"3",)"
    R"("SignalQuality":"92","RSSI":"-54","SecurityEnabled":"Yes","AuthAlgorithm":"RSNA-PSK",)"
    R"("DefaultCipherAlgorithm":"CCMP","Flags":"3"})";
// The same SSID a second time, without a profile: the ProfileName key is left out rather than sent
// empty, and the expected lists keep both entries.
const std::string home =
    R"({"SSID":"HomeNet","BSSNetworkType":"Infrastructure","NumberOfBSSID":"2",)"
    R"("Connectable":"Yes","NumberOfPHYTypesSupported":"3","SignalQuality":"92","RSSI":"-54",)"
    R"("SecurityEnabled":"Yes","AuthAlgorithm":"RSNA-PSK","DefaultCipherAlgorithm":"CCMP",)"
    R"("Flags":"0"})";
// Hidden: no SSID bytes, and no BSS entry to take an RSSI from.
const std::string hidden =
    R"({"SSID":"","BSSNetworkType":"Infrastructure","NumberOfBSSID":"1","Connectable":"Yes",)"
    R"("NumberOfPHYTypesSupported":"1","SignalQuality":"30","SecurityEnabled":"Yes",)"
    R"("AuthAlgorithm":"WPA3-SAE","DefaultCipherAlgorithm":"CCMP","Flags":"0"})";
// Latin-1 bytes that are no UTF-8.
const std::string cafe =
    "{\"SSID\":\"Caf\xEF\xBF\xBD\",\"BSSNetworkType\":\"Infrastructure\",\"NumberOfBSSID\":\"1\","
    "\"Connectable\":\"No\",\"NumberOfPHYTypesSupported\":\"2\",\"SignalQuality\":\"55\","
    "\"RSSI\":\"-72\",\"SecurityEnabled\":\"No\",\"AuthAlgorithm\":\"802.11-Open\","
    "\"DefaultCipherAlgorithm\":\"None\",\"Flags\":\"0\"}";
// A UTF-16 profile name with a quote, an SSID with a backslash and a control character.
const std::string office =
    "{\"ProfileName\":\"B\xC3\xBCro \\\"2\\\"\",\"SSID\":\"B\xC3\xBCro\\\\\\u0001\","
    "\"BSSNetworkType\":\"Independent\",\"NumberOfBSSID\":\"1\",\"Connectable\":\"Yes\","
    "\"NumberOfPHYTypesSupported\":\"1\",\"SignalQuality\":\"60\",\"RSSI\":\"-65\","
    "\"SecurityEnabled\":\"Yes\",\"AuthAlgorithm\":\"OWE\",\"DefaultCipherAlgorithm\":\"GCMP-256\","
    "\"Flags\":\"2\"}";
// Seen only once the requested scan has completed.
const std::string neighbour =
    R"({"SSID":"Neighbour","BSSNetworkType":"Infrastructure","NumberOfBSSID":"1",)"
    R"("Connectable":"Yes","NumberOfPHYTypesSupported":"2","SignalQuality":"35","RSSI":"-80",)"
    R"("SecurityEnabled":"Yes","AuthAlgorithm":"RSNA","DefaultCipherAlgorithm":"CCMP",)"
    R"("Flags":"0"})";
// SecurityEnabled is "Yes" although the authentication is open, so the flag cannot be derived from
// AuthAlgorithm; compare the café network, open with "No".
const std::string guest =
    R"({"SSID":"Guest","BSSNetworkType":"Infrastructure","NumberOfBSSID":"1",)"
    R"("Connectable":"Yes","NumberOfPHYTypesSupported":"1","SignalQuality":"70","RSSI":"-70",)"
    R"("SecurityEnabled":"Yes","AuthAlgorithm":"802.11-Open","DefaultCipherAlgorithm":"WEP",)"
    R"("Flags":"0"})";
// Values without a name of their own appear as a prefix and a decimal number. 2147483649 is above
// the signed 32-bit range, so it must be printed as unsigned.
const std::string vendor =
    R"({"SSID":"Vendor","BSSNetworkType":"Any","NumberOfBSSID":"1","Connectable":"Yes",)"
    R"("NumberOfPHYTypesSupported":"1","SignalQuality":"5","RSSI":"-90","SecurityEnabled":"Yes",)"
    R"("AuthAlgorithm":"IHV-2147483649","DefaultCipherAlgorithm":"Unknown-66","Flags":"0"})";

// Joins the objects into a JSON array without white space: a and b give "[a,b]", no objects give
// "[]".
std::string list(const std::vector<std::string>& networks)
{
    std::string text = "[";
    // A length above 1 means something already follows the bracket, so the first object gets no
    // comma.
    for (const std::string& network : networks)
        text += (text.size() > 1 ? "," : "") + network;
    return text + "]";
}

// Must stay below the strings it joins, because objects at namespace scope in one file are
// initialized in order of definition. The neighbour's place in the middle matters too, as the text
// is compared whole.
const std::string afterScan =
    list({homeWithProfile, home, hidden, cafe, office, neighbour, guest, vendor});
const std::string known = list({homeWithProfile, home, hidden, cafe, office, guest, vendor});

struct Case
{
    const char* name;
    FakeScenario scenario;
    // Short only where the scan never reports, so that this row does not hold up the run for 30
    // seconds.
    int scanTimeoutMs;
    std::string answer; // expected on success
    // Also selects the check: when set, only the error text is examined and the answer column is
    // ignored.
    const char* errorContains; // expected failure, or null
    // Two when both interfaces are asked, one when the first denial ends the run, zero when no
    // interface is reached.
    long scansRequested;
};

// A scan that fails, stalls or is refused still has to yield the known networks; only denied
// access and a stopped service are errors. The scan counts are per row, so they rely on the fake
// counting afresh for each scenario.
const Case cases[] = {
    {"two interfaces, scans complete", FakeScenario::TwoInterfaces, 30000, afterScan, nullptr, 2},
    {"zero interfaces", FakeScenario::ZeroInterfaces, 30000, "[]", nullptr, 0},
    {"scan fails: known networks", FakeScenario::ScanFails, 30000, known, nullptr, 2},
    {"scan never reports: known networks", FakeScenario::ScanNeverReports, 300, known, nullptr, 2},
    {"scan refused: known networks", FakeScenario::ScanRefused, 30000, known, nullptr, 2},
    {"scan denied", FakeScenario::ScanDenied, 30000, "", "Privacy & security > Location", 1},
    {"network list denied", FakeScenario::ListDenied, 30000, "", "Privacy & security > Location",
     2},
    {"service not running", FakeScenario::ServiceNotRunning, 30000, "", "WLAN AutoConfig", 0},
};

} // namespace

int main()
{
    // Finds the DLL only if it is already in the process, so the functions looked up belong to the
    // copy loaded there.
    const HMODULE fake = GetModuleHandleW(L"wlanapi.dll");
    const auto setScenario = exported<FakeWlanSetScenarioFunction>(fake, "FakeWlanSetScenario");
    const auto getCounts = exported<FakeWlanGetCountsFunction>(fake, "FakeWlanGetCounts");
    // Another wlanapi.dll lacks these exports; stopping here keeps the cases from running against
    // it.
    if (!setScenario || !getCounts) {
        std::printf("FAIL: the wlanapi.dll loaded is not the fake one\n0 passed, 1 failed\n");
        return 1;
    }

    int passed = 0;
    int failed = 0;
    for (const Case& test : cases) {
        setScenario(int(test.scenario));
        std::string answer;
        std::string error;
        try {
            answer = scanWlanNetworks(std::chrono::milliseconds(test.scanTimeoutMs));
        } catch (const WlanScanError& scanError) {
            error = scanError.what();
        }
        FakeWlanCounts counts{};
        getCounts(&counts);

        std::string problem;
        // A scan that does not throw leaves the error empty, which fails this search too, and the
        // message then shows the answer received.
        if (test.errorContains) {
            if (error.find(test.errorContains) == std::string::npos)
                problem = "expected an error with \"" + std::string(test.errorContains)
                          + "\", got \"" + error + "\" and answer " + answer;
        } else if (!error.empty()) {
            problem = "unexpected error: " + error;
        } else if (answer != test.answer) {
            problem = "answer\n  " + answer + "\nexpected\n  " + test.answer;
        }
        // The later checks run only while no problem is known, so the first mismatch is the one
        // printed.
        if (problem.empty() && counts.scansRequested != test.scansRequested)
            problem = "scans requested: " + std::to_string(counts.scansRequested);
        if (problem.empty()
            && (counts.openHandles != 0 || counts.unfreedAllocations != 0 || counts.badFrees != 0
                || counts.callbacksRegistered != 0)) {
            problem = "left behind: handles " + std::to_string(counts.openHandles)
                      + ", allocations " + std::to_string(counts.unfreedAllocations)
                      + ", bad frees " + std::to_string(counts.badFrees) + ", callbacks "
                      + std::to_string(counts.callbacksRegistered);
        }

        if (problem.empty()) {
            ++passed;
            std::printf("PASS   : %s\n", test.name);
        } else {
            ++failed;
            std::printf("FAIL!  : %s: %s\n", test.name, problem.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
