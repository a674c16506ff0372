// The few changes the app makes to this PC's network (moving the WiFi adapter to the 2.4 GHz
// access point of its own network and back, joining the controller's own network for a while),
// behind one small interface, with the decisions about them as pure functions beside it.
#pragma once

#include "network_snapshot.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pc_network {

// One access point the WiFi adapter hears.
struct HeardAccessPoint
{
    // How the system names it for a connection request: NetworkManager's object path, or the
    // BSSID on Windows.
    QString id;
    QByteArray ssid;
    int frequencyMHz = 0;
    // 0 to 100.
    int strength = 0;

    friend bool operator==(const HeardAccessPoint&, const HeardAccessPoint&) = default;
};

// The WiFi adapter's connection as the system keeps it: what a band move borrows, unchanged.
struct WifiConnection
{
    // NetworkManager: the device's object path. Windows: the WLAN interface GUID.
    QString device;
    // NetworkManager: the settings object of the active connection. Windows: the profile name.
    QString connection;
    // The id of the access point the adapter is associated with.
    QString accessPoint;
    QByteArray ssid;
    int frequencyMHz = 0;
    std::vector<HeardAccessPoint> heard;

    friend bool operator==(const WifiConnection&, const WifiConnection&) = default;
};

// What returns the adapter to its own choice: the same connection on the same device, the
// access point left to the system.
struct HandBack
{
    QString device;
    QString connection;

    friend bool operator==(const HandBack&, const HandBack&) = default;
};

// A system call's verdict: empty error when it was accepted.
struct ActionResult
{
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// What the WiFi adapter hears, whether or not it is connected.
struct WifiScan
{
    // NetworkManager: the device's object path. Windows: the WLAN interface GUID.
    QString device;
    std::vector<HeardAccessPoint> heard;

    friend bool operator==(const WifiScan&, const WifiScan&) = default;
};

// A connection the app made for a network of its own choosing (the controller's access point)
// that nothing keeps: NetworkManager holds it in memory only, Windows connects with a temporary
// profile. Where the system cannot do that, the app saves one and removes it when done.
struct TemporaryJoin
{
    QString device;
    // NetworkManager: the new connection's settings object. Windows: the profile's name.
    QString connection;
    // NetworkManager: the active connection's object. Windows: empty.
    QString active;
    // The system keeps the connection until it is removed.
    bool removeWhenDone = false;

    friend bool operator==(const TemporaryJoin&, const TemporaryJoin&) = default;
};

struct JoinResult
{
    QString error;
    TemporaryJoin join;

    bool ok() const { return error.isEmpty(); }
};

// Each call blocks for at most its own deadline: call them off the UI thread.
class NetworkActions
{
public:
    virtual ~NetworkActions() = default;

    // The WiFi adapter's active connection and what it hears; absent when it is not connected or
    // the system cannot be asked.
    virtual std::optional<WifiConnection> wifiConnection() = 0;
    // Activates the connection on its device with this access point as the one to use.
    virtual ActionResult moveTo(const WifiConnection& connection,
                                const HeardAccessPoint& accessPoint) = 0;
    virtual ActionResult handBack(const HandBack& handBack) = 0;

    // Asks the WiFi adapter to scan and returns what it hears then (within the call's deadline);
    // absent when there is no WiFi adapter or the system cannot be asked.
    virtual std::optional<WifiScan> scanWifi() { return std::nullopt; }
    // Joins the open network `ssid` through `accessPoint` on `device` with a connection that no
    // saved connection or profile keeps; no secret passes.
    virtual JoinResult joinOpen(const QString& device, const QByteArray& ssid,
                                const HeardAccessPoint& accessPoint)
    {
        (void)device;
        (void)ssid;
        (void)accessPoint;
        return {QStringLiteral("this system cannot join a network for the app"), {}};
    }
    // Ends a temporary connection and removes whatever of it the system would keep. Returning
    // to the connection that was active before is a hand-back.
    virtual ActionResult leave(const TemporaryJoin& join)
    {
        (void)join;
        return {QStringLiteral("this system cannot join a network for the app")};
    }
};

// This platform's actions: NetworkManager on Linux, the WLAN API on Windows; none elsewhere
// (nothing is offered).
std::shared_ptr<NetworkActions> systemNetworkActions();

// The strongest access point of the connected network (the same SSID bytes) on 2.4 GHz.
std::optional<HeardAccessPoint> strongest24GHz(const WifiConnection& connection);

// "Use 2.4 GHz for the setup" shows when the snapshot's WiFi adapter is connected to S on 5 or
// 6 GHz, the connection read from the system is that same network, and an access point of S is
// heard on 2.4 GHz. Never for another network than the one the PC is on.
bool offersBandMove(const NetworkSnapshot& snapshot, const std::optional<WifiConnection>& wifi);

HandBack handBackFor(const WifiConnection& connection);

// True when the snapshot shows the WiFi adapter connected to `ssid` on 2.4 GHz.
bool uses24GHz(const NetworkSnapshot& snapshot, const QByteArray& ssid);

enum class BandMoveOutcome {
    // A fresh snapshot shows the network on 2.4 GHz.
    moved,
    // The system refused the request.
    refused,
    // Accepted, but no snapshot showed 2.4 GHz within the wait.
    notMoved,
};

// What the notice says in place of the 5 GHz finding. `reason` is the system's own words for a
// refusal.
QString bandMoveSentence(BandMoveOutcome outcome, const QByteArray& ssid, const QString& reason);

// The console line and the support report's sentence when the hand-back fails.
QString handBackFailureSentence(const QByteArray& ssid, const QString& reason);

} // namespace pc_network
