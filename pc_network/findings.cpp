// The findings' texts and their order.
#include "findings.h"

#include <algorithm>

namespace pc_network {

namespace {

// Turns a snapshot of the PC's network into sentences for the user. findingsFor is the base: it
// walks the snapshot from WiFi through VPN and network profile to the firewall, and the order of
// its pushes is the order of the result. noticeFindings filters that list, while waitExplanation
// merges it with what the setup knows and with general causes, then sorts by rank.
// otherNetworkWarning and refusalAdvice read the snapshot directly. The functions share no state
// and work from their arguments alone, so they can be called in any order.
Finding finding(FindingKind kind, const QString& sentence, const QString& action)
{
    return Finding{kind, sentence, action};
}

} // namespace

// The WiFi state selects one branch, but the VPN, profile and firewall checks run whatever that
// branch was, so a PC without WiFi can still get a VPN finding. An empty result means either an
// unread snapshot or nothing to report.
std::vector<Finding> findingsFor(const NetworkSnapshot& snapshot)
{
    std::vector<Finding> findings;
    if (!snapshot.read)
        return findings;

    // Must stay ahead of the plain !snapshot.wifi test, which would otherwise report a missing
    // adapter when it is merely not known whether there is one.
    if (!snapshot.wifi && !snapshot.wifiKnown) {
        // Nobody could be asked about WiFi: say nothing about it, nor about the adapter that
        // carries the broadcast in its place.
    } else if (!snapshot.wifi) {
        findings.push_back(
            finding(FindingKind::noWifiAdapter,
                    QStringLiteral("This PC has no WiFi adapter, so the controller cannot hear its "
                                   "setup signal."),
                    QStringLiteral("Use a PC with WiFi, or set the controller up in AP Mode.")));
    } else if (!snapshot.wifi->connected) {
        findings.push_back(finding(
            FindingKind::wifiNotConnected,
            QStringLiteral("This PC's WiFi is not connected to a network."),
            QStringLiteral(
                "Connect this PC to your home WiFi network, then open this screen again.")));
    } else {
        // The branches above have ruled out an absent and an unconnected link, so the optional
        // holds a value here.
        const WifiLink& wifi = *snapshot.wifi;
        // An unknown band gives no finding, since nothing is certain; waitExplanation then adds
        // its general 2.4 GHz hint instead.
        switch (bandOf(wifi.frequencyMHz)) {
        case Band::band5GHz:
        case Band::band6GHz: {
            const bool six = bandOf(wifi.frequencyMHz) == Band::band6GHz;
            findings.push_back(finding(
                six ? FindingKind::band6GHz : FindingKind::band5GHz,
                six ? QStringLiteral("This PC is on 6 GHz, but the controller only hears 2.4 GHz.")
                    : QStringLiteral("This PC is on 5 GHz, but the controller only hears 2.4 GHz."),
                QStringLiteral("Connect this PC to your network's 2.4 GHz band for the setup.")));
            break;
        }
        case Band::band2_4GHz:
        case Band::unknown: break;
        }
        // Kept outside the switch: a 5 GHz network that accepts WPA3 only yields both findings,
        // the band first.
        if (wifi.wpa3Only) {
            findings.push_back(finding(
                FindingKind::wpa3Only,
                QStringLiteral("This network accepts WPA3 only, which the controller cannot "
                               "join."),
                QStringLiteral("Turn on WPA2/WPA3 mixed mode in the router's WiFi settings.")));
        }
        // A WiFi device that the kernel does not list (index 0) cannot be compared.
        if (snapshot.limitedBroadcastAdapter && wifi.adapter.index != 0
            && !wifiCarriesLimitedBroadcast(snapshot)) {
            const QString other = adapterLabel(*snapshot.limitedBroadcastAdapter);
            findings.push_back(finding(
                FindingKind::otherAdapter,
                QStringLiteral("Broadcasts from this PC leave through %1, not WiFi; the setup "
                               "signal is sent through WiFi instead.")
                    .arg(other),
                QStringLiteral("If the controller does not answer, disconnect %1 during the "
                               "setup.")
                    .arg(other)));
        }
    }

    // Only the first VPN is named, however many are up; the emptiness test is what makes front()
    // valid.
    if (!snapshot.vpns.empty()) {
        findings.push_back(
            finding(FindingKind::vpnUp,
                    QStringLiteral("A VPN is connected (%1); it can carry away or block the setup "
                                   "signal.")
                        .arg(snapshot.vpns.front()),
                    QStringLiteral("Disconnect the VPN during the setup.")));
    }
    // An open firewall verdict overrules the Public profile. With a closed verdict both this
    // finding and portClosed below are given, in that order.
    if (snapshot.profile == NetworkProfile::publicNetwork
        && snapshot.firewall != FirewallVerdict::open) {
        findings.push_back(
            finding(FindingKind::publicProfile,
                    QStringLiteral("Windows treats this network as Public and blocks the "
                                   "controller's answer."),
                    QStringLiteral("Set this network's profile to Private in Windows' network "
                                   "settings.")));
    }
    // The two verdicts are exclusive but differ in effect: portClosed counts as a notice, while
    // firewallMayBlock is dropped by noticeFindings and ranked as unread in waitExplanation.
    if (snapshot.firewall == FirewallVerdict::closed) {
        findings.push_back(
            finding(FindingKind::portClosed,
                    QStringLiteral("The firewall blocks the controller's answer on UDP port "
                                   "18266."),
                    QStringLiteral("Allow incoming UDP port 18266 in the firewall.")));
    } else if (snapshot.firewall == FirewallVerdict::mayBlock) {
        findings.push_back(finding(
            FindingKind::firewallMayBlock,
            QStringLiteral("A firewall on this PC may block the controller's answer on UDP port "
                           "18266."),
            QStringLiteral("Allow incoming UDP port 18266 in the firewall.")));
    }
    return findings;
}

std::vector<Finding> noticeFindings(const NetworkSnapshot& snapshot)
{
    std::vector<Finding> notices;
    for (const Finding& each : findingsFor(snapshot)) {
        if (each.notice())
            notices.push_back(each);
    }
    return notices;
}

std::optional<QString> otherNetworkWarning(const NetworkSnapshot& snapshot,
                                           const QByteArray& chosenSsid)
{
    // The order of the tests matters: the earlier ones guard the dereferences after them. An empty
    // SSID counts as unknown and gives no warning. For the decoded comparison, a name of the
    // single byte 0xFF decodes to U+FFFD, which encodes back as EF BF BD, so it matches a chosen
    // name with those three bytes.
    if (!snapshot.read || !snapshot.wifi || !snapshot.wifi->connected
        || snapshot.wifi->ssid.isEmpty()
        || snapshot.wifi->ssid == chosenSsid
        // The list shows names decoded from UTF-8; a name that is not valid UTF-8 only matches
        // in its decoded form.
        || QString::fromUtf8(snapshot.wifi->ssid).toUtf8() == chosenSsid) {
        return std::nullopt;
    }
    return QStringLiteral("This PC is on another network. The controller answers on the "
                          "network you chose: connect this PC to it first.");
}

QString refusalAdvice(const Refusal& refusal, const NetworkSnapshot& snapshot,
                      const QString& chosenSsid, NameStyle style)
{
    // A refusal with `search` set keeps its own sentence even while WiFi is unconnected.
    if (!refusal.search && snapshot.read && snapshot.wifi && !snapshot.wifi->connected) {
        // Both names go into one arg() call, which replaces the markers in a single pass; with
        // chained calls, a "%2" inside the adapter's name would be taken for a marker.
        return QStringLiteral("This PC's WiFi (%1) is not connected to %2: connect it, then try "
                              "again.")
            .arg(styledName(adapterLabel(snapshot.wifi->adapter), style),
                 styledName(chosenSsid, style));
    }
    return refusal.sentence(style);
}

namespace {

// Which cause comes first: the later rank never goes before the earlier one.
enum class CauseRank {
    // What this setup knows for certain of itself.
    setupFact,
    // What the snapshot found on this PC.
    found,
    // What the snapshot could not read: a guess about this PC.
    unread,
    // What keeps any setup silent.
    general,
};

struct Cause
{
    // Compared with <, so the order of the CauseRank enumerators is the order of the lines shown.
    CauseRank rank;
    QString line;
};

// Both units round down: 7 s gives "0 s", 59 s gives "45 s", and 60 s up to 119 s give "1 min".
QString waitedText(std::chrono::seconds waited)
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(waited);
    if (minutes.count() >= 1)
        return QStringLiteral("%1 min").arg(minutes.count());
    // In steps of 15 s, so that the line does not change under a screen reader every second.
    return QStringLiteral("%1 s").arg(waited.count() / 15 * 15);
}

// True only when the band is confirmed. False also covers an unread snapshot, no connected WiFi
// and an unknown band, so it doesn't mean that the PC is on another band.
bool on2_4GHz(const NetworkSnapshot& snapshot)
{
    return snapshot.read && snapshot.wifi && snapshot.wifi->connected
           && bandOf(snapshot.wifi->frequencyMHz) == Band::band2_4GHz;
}

} // namespace

QStringList waitExplanation(const NetworkSnapshot& snapshot, const WaitFacts& facts,
                            NameStyle style)
{
    std::vector<Cause> causes;
    if (facts.passwordDiffersFromSaved) {
        causes.push_back({CauseRank::setupFact,
                          QStringLiteral("The password differs from the one this PC uses for "
                                         "%1: check it.")
                              .arg(styledName(facts.ssid, style))});
    }
    // Remembers that a finding already names the 5 or 6 GHz band, so that the general hint below
    // does not repeat it.
    bool bandNamed = false;
    for (const Finding& each : findingsFor(snapshot)) {
        causes.push_back(
            {each.kind == FindingKind::firewallMayBlock ? CauseRank::unread : CauseRank::found,
             each.sentence + QLatin1Char(' ') + each.action});
        bandNamed =
            bandNamed || each.kind == FindingKind::band5GHz || each.kind == FindingKind::band6GHz;
    }
    if (!bandNamed && !on2_4GHz(snapshot)) {
        causes.push_back({CauseRank::general,
                          QStringLiteral("The controller only hears 2.4 GHz: if your router uses "
                                         "one name for both bands, this PC may be on 5 GHz.")});
    }
    // The counterpart of the first cause: exactly one of the two password lines appears, the
    // specific one or this guess.
    if (!facts.passwordDiffersFromSaved) {
        causes.push_back({CauseRank::general,
                          QStringLiteral("A mistyped password: press Stop and submit it again.")});
    }
    // This cause and the next are added unconditionally, so the list under the heading is never
    // empty.
    causes.push_back({CauseRank::general,
                      QStringLiteral("The controller is not in Setup Mode: its display must say "
                                     "\"Setup Mode\".")});
    causes.push_back(
        {CauseRank::general,
         QStringLiteral("The controller is too far from the router: bring it closer for the "
                        "setup.")});
    // The sort has to be stable: causes of equal rank keep the order of insertion, which for the
    // findings is the order findingsFor gave them.
    std::stable_sort(causes.begin(), causes.end(),
                     [](const Cause& a, const Cause& b) { return a.rank < b.rank; });

    QStringList lines{
        QStringLiteral("No answer after %1. Likely causes:").arg(waitedText(facts.waited))};
    for (const Cause& each : causes)
        lines << QStringLiteral("\u2022 ") + each.line;
    // The limit is inclusive: at 180 s the heading says "3 min" and this line appears, at 179 s it
    // says "2 min" without it. The 3 minutes are written out in the text, so a change of
    // suggestApModeAfter needs a change here too.
    if (facts.waited >= suggestApModeAfter) {
        lines << QStringLiteral("Still nothing after 3 minutes: try AP Mode on the home screen "
                                "instead.");
    }
    lines << QStringLiteral("The setup goes on until you press Stop.");
    return lines;
}

} // namespace pc_network
