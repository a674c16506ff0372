// The Qt-free WLAN connection calls in the module's own types.
#include "windows_network_actions.h"

#include "app_identity.h"
#include "wlan_connections.h"

#include <exception>

namespace pc_network {

namespace {

// The length is passed explicitly because an SSID is raw bytes and may hold a zero, where a
// conversion from a plain C string would stop.
std::string bytesOf(const QByteArray& bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The reverse direction, again by length. The result owns a copy, so it may outlive the string it
// came from.
QByteArray bytesOf(const std::string& bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Keeps the order of the entries. The BSSID becomes text here and serves as the access point's id;
// moveTo and joinOpen parse that text back into a BSSID.
std::vector<HeardAccessPoint> heardFrom(const std::vector<win32::BssEntry>& entries)
{
    std::vector<HeardAccessPoint> heard;
    heard.reserve(entries.size());
    for (const win32::BssEntry& entry : entries)
        heard.push_back({QString::fromStdString(win32::bssidText(entry.bssid)), bytesOf(entry.ssid),
                         entry.frequencyMHz, entry.linkQuality});
    return heard;
}

// Latin-1 maps each byte to one character, so the conversion cannot fail on odd bytes. An empty
// error stays empty, which is also what joinOpen returns on success.
QString errorFrom(const std::string& error)
{
    return QString::fromLatin1(error.data(), qsizetype(error.size()));
}

// Only an allocation can throw in the calls below; then nothing was asked of the system.
const QString outOfMemory = QStringLiteral("the app ran out of memory");

} // namespace

// Stores the two limits only; no WLAN call is made until one of the actions is used.
WindowsNetworkActions::WindowsNetworkActions(std::chrono::milliseconds callDeadline,
                                             std::chrono::milliseconds scanWait)
    : m_callDeadline(callDeadline), m_scanWait(scanWait)
{}

std::optional<WifiConnection> WindowsNetworkActions::wifiConnection()
{
    try {
        const std::optional<win32::WlanConnectionState> state =
            win32::readWlanConnection(m_callDeadline);
        // No connection state and a failed allocation look alike to the caller: both come back as
        // nullopt.
        if (!state)
            return std::nullopt;
        WifiConnection wifi;
        wifi.device = QString::fromStdString(state->interfaceGuid);
        wifi.connection = QString::fromStdWString(state->profileName);
        wifi.accessPoint = QString::fromStdString(win32::bssidText(state->bssid));
        // The SSID stays as bytes while the profile name becomes text, since only the profile name
        // is known to be characters. moveTo hands both back in these same forms.
        wifi.ssid = bytesOf(state->ssid);
        wifi.frequencyMHz = state->frequencyMHz;
        wifi.heard = heardFrom(state->heard);
        return wifi;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ActionResult WindowsNetworkActions::moveTo(const WifiConnection& connection,
                                           const HeardAccessPoint& accessPoint)
{
    try {
        // Parsed before anything else, so an id that is no BSSID ends the move without a WLAN
        // call. joinOpen differs: it passes the parse result on even when it is absent.
        const std::optional<win32::Bssid> bssid = win32::parseBssid(accessPoint.id.toStdString());
        if (!bssid)
            return {QStringLiteral("no access point to move to")};
        // Device, profile and SSID come from an earlier wifiConnection() reading and only the
        // access point is new, so the same profile is connected again through another radio.
        return {errorFrom(win32::connectWithProfile(connection.device.toStdString(),
                                                    connection.connection.toStdWString(),
                                                    bytesOf(connection.ssid), bssid, m_callDeadline)
                              .error)};
    } catch (const std::exception&) {
        return {outOfMemory};
    }
}

ActionResult WindowsNetworkActions::handBack(const HandBack& handBack)
{
    try {
        // No SSID and no access point: Windows connects the profile as it does on its own.
        return {errorFrom(win32::connectWithProfile(handBack.device.toStdString(),
                                                    handBack.connection.toStdWString(), {},
                                                    std::nullopt, m_callDeadline)
                              .error)};
    } catch (const std::exception&) {
        return {outOfMemory};
    }
}

std::optional<WifiScan> WindowsNetworkActions::scanWifi()
{
    try {
        // The two limits are separate: m_scanWait is for the adapter to finish scanning,
        // m_callDeadline for the WLAN calls around it.
        const std::optional<win32::WlanScanResult> scan =
            win32::scanWlan(m_scanWait, m_callDeadline);
        if (!scan)
            return std::nullopt;
        return WifiScan{QString::fromStdString(scan->interfaceGuid), heardFrom(scan->heard)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

JoinResult WindowsNetworkActions::joinOpen(const QString& device, const QByteArray& ssid,
                                           const HeardAccessPoint& accessPoint)
{
    try {
        // Named after the app, so that a profile Windows has to keep for a while is told apart
        // from the user's own for the same network (which the app never touches).
        const QString name = QStringLiteral("%1 (%2)").arg(
            QString::fromUtf8(ssid), QLatin1String(zel_common::appApplicationName));
        // An SSID of Cafe gives a profile name made of Cafe and the app's name in brackets. Both
        // arguments are filled in one pass, so a %2 inside an SSID is not replaced. Bytes that are
        // not valid UTF-8 change in the name, but the SSID to join still goes over unaltered
        // through bytesOf.
        const win32::WlanJoinOutcome outcome =
            win32::joinOpenNetwork(device.toStdString(), bytesOf(ssid), name.toStdWString(),
                                   win32::parseBssid(accessPoint.id.toStdString()), m_callDeadline);
        if (!outcome.ok())
            return {errorFrom(outcome.error), {}};
        // Filled from what the join reports, not from the arguments, so that leave acts on the
        // interface and profile actually used.
        TemporaryJoin join;
        join.device = QString::fromStdString(outcome.join.interfaceGuid);
        join.connection = QString::fromStdWString(outcome.join.profileName);
        // Has to travel with the join until leave, which passes it back to the WLAN layer.
        join.removeWhenDone = outcome.join.removeWhenDone;
        return {{}, join};
    } catch (const std::exception&) {
        return {outOfMemory, {}};
    }
}

ActionResult WindowsNetworkActions::leave(const TemporaryJoin& join)
{
    try {
        // Rebuilds the join from the same three values joinOpen returned, so a caller must keep
        // the TemporaryJoin unchanged until it leaves.
        return {errorFrom(win32::leaveJoin({join.device.toStdString(),
                                            join.connection.toStdWString(), join.removeWhenDone},
                                           m_callDeadline)
                              .error)};
    } catch (const std::exception&) {
        return {outOfMemory};
    }
}

// Uses the default limits of the constructor: 3 seconds for calls and 4 more for a scan.
std::shared_ptr<NetworkActions> systemNetworkActions()
{
    return std::make_shared<WindowsNetworkActions>();
}

} // namespace pc_network
