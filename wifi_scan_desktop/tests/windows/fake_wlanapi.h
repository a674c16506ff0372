// What the tests of the WLAN scanner and of the network probe share with their fake
// wlanapi.dll: the scenarios the fake plays, the connection it reports, and the counts it keeps
// of what the code under test did with it.
#pragma once

#include <windows.h>

#include <cstring>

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
};

extern "C" {
// Null: back to the two fixed interfaces.
using FakeWlanSetConnectionFunction = void (*)(const FakeWlanConnection* connection);
using FakeWlanSetScenarioFunction = void (*)(int scenario);
using FakeWlanGetCountsFunction = void (*)(FakeWlanCounts* counts);
// The profiles, and the error WlanGetProfileList answers with (ERROR_SUCCESS: the list).
using FakeWlanSetProfilesFunction = void (*)(const FakeWlanProfile* profiles, unsigned long count,
                                             unsigned long listError);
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
