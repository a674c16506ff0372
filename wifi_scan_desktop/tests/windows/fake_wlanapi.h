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
