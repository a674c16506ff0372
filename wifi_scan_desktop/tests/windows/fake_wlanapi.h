// What the tests of the WLAN scanner, the network probe and the connection calls share with
// their fake wlanapi.dll: the scenarios the fake plays, the connection it reports, the answers it
// gives to the calls that change the connection and its record of them, and the counts it keeps
// of what the code under test did with it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

enum class FakeScenario : int {
    TwoInterfaces, // scans complete, after which one more network is visible
    ZeroInterfaces,
    ScanFails, // the scan reports failure
    ScanNeverReports, // the scan is accepted and nothing is ever reported
    ScanRefused, // WlanScan answers ERROR_BUSY
    ScanDenied, // WlanScan answers ERROR_ACCESS_DENIED (no location permission)
    ListDenied, // the network list answers ERROR_ACCESS_DENIED
    ServiceNotRunning, // WlanOpenHandle answers ERROR_SERVICE_NOT_ACTIVE
    EnumHangs, // WlanEnumInterfaces returns only once another scenario is set
};

struct FakeWlanCounts
{
    long openHandles;
    long unfreedAllocations;
    long badFrees;
    long scansRequested;
    long callbacksRegistered;
    long plainKeyRequests; // WlanGetProfile calls with WLAN_PROFILE_GET_PLAINTEXT_KEY
};

// What the API handed out and was not given back, in words; empty when everything was.
inline std::string fakeWlanLeftOver(const FakeWlanCounts& counts)
{
    if (counts.openHandles != 0 || counts.unfreedAllocations != 0 || counts.badFrees != 0)
        return "handles " + std::to_string(counts.openHandles) + ", allocations "
               + std::to_string(counts.unfreedAllocations) + ", bad frees "
               + std::to_string(counts.badFrees);
    return {};
}

// A saved profile that WlanGetProfileList lists and WlanGetProfile answers, on every interface.
struct FakeWlanProfile
{
    wchar_t name[64];
    unsigned char ssid[32];
    unsigned long ssidLength;
    wchar_t authentication[16]; // as the profile's XML names it: WPA2PSK, WPA3SAE, open
    wchar_t key[80];
    // The system hands the key over in the clear when asked; otherwise it stays protected.
    bool keyInClear;
};

// An access point of another network that the interface of FakeWlanConnection hears.
struct FakeWlanBss
{
    unsigned char bssid[6];
    unsigned char ssid[32];
    unsigned long ssidLength;
    unsigned long frequencyKHz;
    unsigned long linkQuality;
};

// One interface joined to one network, played in place of the two fixed interfaces; the
// scenarios ZeroInterfaces and ServiceNotRunning still apply.
struct FakeWlanConnection
{
    GUID interfaceGuid;
    bool connected;
    unsigned char ssid[32];
    unsigned long ssidLength;
    unsigned long authAlgorithm; // DOT11_AUTH_ALGORITHM of the current connection
    unsigned long channel; // 0: the channel number cannot be queried
    // Centre frequency of the connected access point in the BSS list; 0: it is not listed.
    unsigned long bssFrequencyKHz;
    // AKM suite types (00-0F-AC:n) in the connected access point's RSN element; none: no element.
    unsigned char akmSuites[4];
    unsigned long akmSuiteCount;
    // Default auth algorithms of the available-network entries with this SSID.
    unsigned long listedAuth[4];
    unsigned long listedAuthCount;
    // The current connection's profile and WLAN_CONNECTION_MODE (0: a saved profile).
    wchar_t profileName[64];
    unsigned long connectionMode;
    // Listed in the BSS list of every network (WlanGetNetworkBssList without an SSID) only.
    FakeWlanBss others[4];
    unsigned long otherCount;
};

// What the calls that change the connection answer (ERROR_SUCCESS: accepted).
struct FakeWlanActionAnswers
{
    unsigned long connectError; // WlanConnect with a saved profile
    unsigned long temporaryConnectError; // WlanConnect with wlan_connection_mode_temporary_profile
    unsigned long setProfileError;
    unsigned long deleteProfileError;
    unsigned long disconnectError;
    // WlanConnect returns only once the answers are set again.
    bool connectHangs;
};

// One call to WlanConnect, WlanSetProfile, WlanDeleteProfile or WlanDisconnect, as it arrived.
struct FakeWlanCall
{
    char function[24];
    GUID interfaceGuid;
    unsigned long mode; // WlanConnect: WLAN_CONNECTION_MODE
    unsigned long flags; // WlanConnect, WlanSetProfile: dwFlags
    // WlanConnect: strProfile (a name, or the XML of a temporary profile); WlanSetProfile: the
    // XML; WlanDeleteProfile: the name.
    wchar_t profile[4096];
    bool overwrite; // WlanSetProfile
    bool hasSsid; // WlanConnect: pDot11Ssid
    unsigned char ssid[32];
    unsigned long ssidLength;
    bool hasBssidList; // WlanConnect: pDesiredBssidList, with its header as given
    unsigned char listType;
    unsigned char listRevision;
    unsigned short listSize;
    unsigned long bssidCount;
    unsigned char bssids[4][6];
    unsigned long bssType;
};

extern "C" {
// Null: back to the two fixed interfaces.
using FakeWlanSetConnectionFunction = void (*)(const FakeWlanConnection* connection);
using FakeWlanSetScenarioFunction = void (*)(int scenario);
using FakeWlanGetCountsFunction = void (*)(FakeWlanCounts* counts);
// The profiles, and the error WlanGetProfileList answers with (ERROR_SUCCESS: the list).
using FakeWlanSetProfilesFunction = void (*)(const FakeWlanProfile* profiles, unsigned long count,
                                             unsigned long listError);
// Also forgets the calls recorded so far.
using FakeWlanSetActionAnswersFunction = void (*)(const FakeWlanActionAnswers* answers);
// Copies up to `capacity` of the recorded calls, oldest first; returns how many were made.
using FakeWlanGetCallsFunction = unsigned long (*)(FakeWlanCall* calls, unsigned long capacity);
}

// One of the fake's set-up functions, looked up in the loaded DLL; null when it is missing.
template <typename Function>
Function exported(HMODULE module, const char* name)
{
    const FARPROC address = GetProcAddress(module, name);
    Function function = nullptr;
    if (address)
        std::memcpy(&function, &address, sizeof function);
    return function;
}
