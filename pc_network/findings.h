// What may keep a controller from hearing this PC's setup broadcast, or this PC from hearing its
// answer, judged from a snapshot of the PC's network: one plain sentence and one thing to do.
#pragma once

#include "lan_route.h"
#include "network_snapshot.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace pc_network {

enum class FindingKind {
    noWifiAdapter,
    wifiNotConnected,
    band5GHz,
    band6GHz,
    wpa3Only,
    otherAdapter,
    vpnUp,
    publicProfile,
    portClosed,
    // A firewall may be there whose rules this process cannot read: never shown as a notice,
    // only among the causes of a long wait.
    firewallMayBlock,
};

struct Finding
{
    FindingKind kind;
    QString sentence;
    QString action;

    // Shown above the network list; the others only explain a long wait.
    bool notice() const { return kind != FindingKind::firewallMayBlock; }
    friend bool operator==(const Finding&, const Finding&) = default;
};

// In the order a user should deal with them. Nothing for a snapshot that could not be read.
std::vector<Finding> findingsFor(const NetworkSnapshot& snapshot);

// Findings shown as the notice above the network list.
std::vector<Finding> noticeFindings(const NetworkSnapshot& snapshot);

// The warning in the password dialog when the chosen network is not the one the PC is on;
// absent when they agree or when the PC's network is not known.
std::optional<QString> otherNetworkWarning(const NetworkSnapshot& snapshot,
                                           const QByteArray& chosenSsid);

// What a refused setup start says, `chosenSsid` being the network picked for the controller. While
// this PC's WiFi is known but not connected, connecting it is the advice, whatever the refusal:
// the adapter that carries the PC's network then (Ethernet, say) is the only one that works,
// and disconnecting it would leave the PC with none and the setup still without WiFi.
// Otherwise the refusal's own sentence.
QString refusalAdvice(const Refusal& refusal, const NetworkSnapshot& snapshot,
                      const QString& chosenSsid, NameStyle style);

// What the setup itself knows when its wait is explained, beside the snapshot.
struct WaitFacts
{
    // The network the controller is to join.
    QString ssid;
    // "Submit" was pressed while the password dialog warned that the typed password is not the
    // one this PC keeps for that network.
    bool passwordDiffersFromSaved = false;
    std::chrono::seconds waited{0};
};

// From this long without an answer, the explanation suggests the AP road.
inline constexpr std::chrono::seconds suggestApModeAfter{180};

// The explanation of a wait without an answer, line by line as the waiting dialog shows it: how
// long it has waited, the likely causes (what the setup itself knows first, then what this PC's
// snapshot found, then what it could not read, then the general ones, leaving out what the
// snapshot rules out), the AP road once the wait is long, and that the setup goes on. `style`
// is how the network name appears inside our sentences.
QStringList waitExplanation(const NetworkSnapshot& snapshot, const WaitFacts& facts,
                            NameStyle style);

} // namespace pc_network
