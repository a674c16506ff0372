// NetworkManager's access point properties in the Windows WLAN scanner's terms, and the words
// the user reads when NetworkManager cannot be reached.
#include "native/linux/network_manager_mapping.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>

#include "network_manager_bus.h"

namespace wifi_scan_desktop {

namespace {

using namespace system_bus::network_manager::ap_security;
namespace ap_flags = system_bus::network_manager::ap_flags;
namespace wifi_mode = system_bus::network_manager::wifi_mode;

// The bits of the Windows list's "Flags" that have a meaning here.
constexpr uint flagConnected = 0x1;
// ORed with flagConnected in networkJson, so a connected network with a saved profile reports 3.
constexpr uint flagHasProfile = 0x2;

// Strength travels as a byte; Windows' signal quality ends at 100.
constexpr uint strongest = 100;

// Reduces the cipher bits to one name by testing in a fixed order: pairwise CCMP, TKIP and WEP
// first, then the group cipher. An access point that offers both TKIP and CCMP for pairwise use is
// therefore listed as CCMP.
QString pairwiseCipher(uint securityFlags, const QString& fallback)
{
    if (securityFlags & pairCcmp)
        return QStringLiteral("CCMP");
    if (securityFlags & pairTkip)
        return QStringLiteral("TKIP");
    if (securityFlags & (pairWep40 | pairWep104))
        return QStringLiteral("WEP");
    // The group bits count only when no pairwise bit matched; a group cipher other than CCMP or
    // TKIP ends in the caller's fallback.
    if (securityFlags & groupCcmp)
        return QStringLiteral("CCMP");
    if (securityFlags & groupTkip)
        return QStringLiteral("TKIP");
    return fallback;
}

} // namespace

// RSN flags are looked at before WPA flags, so an access point advertising both is named after its
// RSN side and its WPA flags are ignored. groupNetworks compares the result as a whole, so
// changing a name here can also split or merge networks.
Security securityOf(const AccessPoint& accessPoint)
{
    const uint rsn = accessPoint.rsnFlags;
    const uint wpa = accessPoint.wpaFlags;
    if (rsn != 0) {
        // The cipher name is fixed for this key management, without consulting the cipher bits.
        if (rsn & keyManagementSuiteB192)
            return {QStringLiteral("WPA3-Enterprise-192"), QStringLiteral("GCMP-256"), true};
        const QString cipher = pairwiseCipher(rsn, QStringLiteral("CCMP"));
        if (rsn & keyManagement8021x)
            return {QStringLiteral("RSNA"), cipher, true};
        // Tested before SAE, so an access point that advertises both PSK and SAE is reported as
        // RSNA-PSK; WPA3-SAE is left for those without the PSK bit.
        if (rsn & keyManagementPsk)
            return {QStringLiteral("RSNA-PSK"), cipher, true};
        if (rsn & keyManagementSae)
            return {QStringLiteral("WPA3-SAE"), cipher, true};
        if (rsn & (keyManagementOwe | keyManagementOweTransition))
            return {QStringLiteral("OWE"), cipher, true};
        // RSN flags without a key management bit known here still count as secured.
        return {QStringLiteral("RSNA"), cipher, true};
    }
    if (wpa != 0) {
        const QString cipher = pairwiseCipher(wpa, QStringLiteral("TKIP"));
        if (wpa & keyManagementPsk)
            return {QStringLiteral("WPA-PSK"), cipher, true};
        return {QStringLiteral("WPA"), cipher, true};
    }
    // Reached only without WPA and RSN flags, where the privacy bit alone means WEP.
    if (accessPoint.flags & ap_flags::privacy)
        return {QStringLiteral("802.11-Open"), QStringLiteral("WEP"), true};
    return {QStringLiteral("802.11-Open"), QStringLiteral("None"), false};
}

QString bssNetworkType(uint mode)
{
    switch (mode) {
    case wifi_mode::adhoc: return QStringLiteral("Independent");
    case wifi_mode::infrastructure:
    case wifi_mode::accessPoint: return QStringLiteral("Infrastructure");
    default: return QStringLiteral("Any");
    }
}

// NetworkManager derives Strength from the signal level linearly between -90 dBm (0) and
// -20 dBm (100); this undoes that, rounding to the nearest dBm.
int estimatedRssi(uint strength)
{
    // For strength 55 the sum is 55 * 70 + 50 = 3900, divided to 39, giving -51 dBm; adding 50 is
    // what rounds 38.5 up. The cast to int comes before the addition because the quotient is
    // unsigned, and adding it to -90 directly would wrap. Strengths above 100 stay at -20.
    return -90 + int((std::min(strength, strongest) * 70 + 50) / 100);
}

std::vector<Network> groupNetworks(const QList<AccessPoint>& accessPoints,
                                   const QString& activePath)
{
    std::vector<Network> networks;
    for (const AccessPoint& accessPoint : accessPoints) {
        const Security security = securityOf(accessPoint);
        // A linear search keeps the networks in the order they were first seen. Hidden access
        // points all have an empty SSID, so those with equal mode and security fall into one
        // network.
        auto network = std::find_if(networks.begin(), networks.end(), [&](const Network& n) {
            return n.ssid == accessPoint.ssid && n.mode == accessPoint.mode
                   && n.security == security;
        });
        if (network == networks.end()) {
            // The iterator returned by insert must be taken over, since growing the vector can
            // invalidate the old one.
            network = networks.insert(networks.end(),
                                      Network{accessPoint.ssid, accessPoint.mode, security});
        }
        // Clamped here too, because this value is written out as SignalQuality, not only turned
        // into an RSSI.
        network->bestStrength =
            std::max(network->bestStrength, std::min(accessPoint.strength, strongest));
        ++network->accessPoints;
        // Once set, the mark stays: later access points of the same network must not clear it. The
        // empty check keeps a device without an active access point from matching an empty path.
        network->connected =
            network->connected || (!activePath.isEmpty() && accessPoint.path == activePath);
    }
    return networks;
}

QJsonObject networkJson(const Network& network, const QList<SavedProfile>& profiles)
{
    const auto profile = std::find_if(profiles.begin(), profiles.end(), [&](const SavedProfile& p) {
        // Without the empty check a hidden network would take the name of a saved profile whose
        // SSID could not be read and is empty too.
        return !network.ssid.isEmpty() && p.ssid == network.ssid;
    });
    uint flags = 0;
    if (network.connected)
        flags |= flagConnected;
    if (profile != profiles.end())
        flags |= flagHasProfile;

    QJsonObject json;
    // The key is left out, not written empty, when no profile matches.
    if (profile != profiles.end())
        json.insert(QStringLiteral("ProfileName"), profile->name);
    // Invalid UTF-8 becomes U+FFFD, as QString::fromUtf8 does it.
    json.insert(QStringLiteral("SSID"), QString::fromUtf8(network.ssid));
    json.insert(QStringLiteral("BSSNetworkType"), bssNetworkType(network.mode));
    // Numbers are written as JSON strings, as the Windows scanner writes them, so a reader can
    // parse both answers alike.
    json.insert(QStringLiteral("NumberOfBSSID"), QString::number(network.accessPoints));
    json.insert(QStringLiteral("Connectable"), QStringLiteral("Yes"));
    json.insert(QStringLiteral("SignalQuality"), QString::number(network.bestStrength));
    json.insert(QStringLiteral("RSSI"), QString::number(estimatedRssi(network.bestStrength)));
    json.insert(QStringLiteral("SecurityEnabled"),
                network.security.enabled ? QStringLiteral("Yes") : QStringLiteral("No"));
    json.insert(QStringLiteral("AuthAlgorithm"), network.security.authAlgorithm);
    json.insert(QStringLiteral("DefaultCipherAlgorithm"), network.security.cipherAlgorithm);
    json.insert(QStringLiteral("Flags"), QString::number(flags));
    return json;
}

QString answerText(const std::vector<Network>& networks, const QList<SavedProfile>& profiles)
{
    QJsonArray answer;
    // With no networks the loop adds nothing and the text is "[]".
    for (const Network& network : networks)
        answer.append(networkJson(network, profiles));
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

QString unreachableMessage(const QDBusError& error)
{
    const QString notRunning =
        QStringLiteral("NetworkManager is not running, so the wireless networks cannot be listed. "
                       "Start the NetworkManager service and scan again.");
    // The bus daemon's answer for a name nobody owns, which QDBusError has no type for.
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return notRunning;
    // Errors with a known cause get a fixed text; refused access and the default case append the
    // bus error's own message, which is the only detail available there.
    switch (error.type()) {
    case QDBusError::ServiceUnknown: return notRunning;
    case QDBusError::AccessDenied:
        return QStringLiteral("The system refused access to NetworkManager: ") + error.message();
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return QStringLiteral("NetworkManager did not answer. Scan again in a moment.");
    default:
        return QStringLiteral("NetworkManager could not list its network devices: ")
               + error.message();
    }
}

QString noSystemBusMessage(const QDBusError& error)
{
    return QStringLiteral("The system D-Bus is not available, so NetworkManager cannot be asked "
                          "for the wireless networks (%1).")
        .arg(error.message());
}

} // namespace wifi_scan_desktop
