// What the test of the WLAN scanner and its fake wlanapi.dll share: the scenarios the fake
// plays and the counts it keeps of what the scanner did with it.
#pragma once

enum class FakeScenario : int {
    TwoInterfaces, // scans complete, after which one more network is visible
    ZeroInterfaces,
    ScanFails, // the scan reports failure
    ScanNeverReports, // the scan is accepted and nothing is ever reported
    ScanRefused, // WlanScan answers ERROR_BUSY
    ScanDenied, // WlanScan answers ERROR_ACCESS_DENIED (no location permission)
    ListDenied, // the network list answers ERROR_ACCESS_DENIED
    ServiceNotRunning, // WlanOpenHandle answers ERROR_SERVICE_NOT_ACTIVE
};

struct FakeWlanCounts
{
    long openHandles;
    long unfreedAllocations;
    long badFrees;
    long scansRequested;
    long callbacksRegistered;
};

extern "C" {
using FakeWlanSetScenarioFunction = void (*)(int scenario);
using FakeWlanGetCountsFunction = void (*)(FakeWlanCounts* counts);
}
