// The support report's text.
#include "support_report.h"

#include "console_text.h"
#include "findings.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

namespace pc_network {

namespace {

// Builds the report as one string, section by section, from values the caller has already
// gathered. Helpers turn the network snapshot and the last setup into lists of lines, and
// addSection() puts each list under a title. Outside text goes through data() on its way into a
// line, so a name with control characters cannot break the layout. The secrets are taken out last,
// from the finished text, so that one pass covers all sections however a value got there.
QString data(const QString& text)
{
    return wifi_enroll::escapeForConsole(text);
}

// The provisioning library colours its console lines; the report is plain text, read in mail
// and tickets, where the codes would only stand as noise around each line. Only colour codes
// (ESC "[", digits and ";", "m") go: any other control stays, escaped, as evidence.
QString withoutColourCodes(const QString& line)
{
    QString plain;
    // The result is never longer than the input, so this one reservation is enough.
    plain.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        // For example, ESC "[1;31mError" ESC "[0m" becomes "Error". The bounds check before each
        // at() matters because a line may be cut off right after the ESC.
        if (line.at(i) == QChar(0x1B) && i + 1 < line.size() && line.at(i + 1) == u'[') {
            qsizetype end = i + 2;
            while (end < line.size()
                   && ((line.at(end) >= u'0' && line.at(end) <= u'9') || line.at(end) == u';'))
                ++end;
            // Only a sequence that really ends in "m" is dropped. One cut off by the end of the
            // line, or ending in another letter such as ESC "[2K", falls through and is copied
            // character by character.
            if (end < line.size() && line.at(end) == u'm') {
                // Leaves i on the "m"; the loop's increment then steps past it.
                i = end;
                continue;
            }
        }
        plain += line.at(i);
    }
    return plain;
}

// An SSID is raw bytes and need not be valid UTF-8; fromUtf8() puts replacement characters where
// it cannot decode, so such a name still gets a readable line.
QString ssidText(const QByteArray& ssid)
{
    return data(QString::fromUtf8(ssid));
}

QString linkText(LinkType link)
{
    // The cases return directly and there is no default, so a compiler can warn when a new link
    // type is left out. The return after the switch covers a value outside the enumerators.
    switch (link) {
    case LinkType::unknown: return QStringLiteral("unknown");
    case LinkType::wifi: return QStringLiteral("WiFi");
    case LinkType::wired: return QStringLiteral("wired");
    case LinkType::vpn: return QStringLiteral("VPN");
    case LinkType::pointToPoint: return QStringLiteral("point-to-point");
    case LinkType::noArp: return QStringLiteral("no ARP");
    case LinkType::loopback: return QStringLiteral("loopback");
    }
    return QStringLiteral("unknown");
}

QString adapterText(const Adapter& adapter)
{
    QString text = data(adapter.name);
    if (!adapter.displayName.isEmpty() && adapter.displayName != adapter.name)
        text += QStringLiteral(" (\"%1\")").arg(data(adapter.displayName));
    // The index is filled in first; the two texts then go in together through the two-argument
    // arg(), which takes the lowest markers left, %2 and %3.
    text += QStringLiteral(", index %1, %2, %3")
                .arg(adapter.index)
                .arg(linkText(adapter.link),
                     adapter.up ? QStringLiteral("up") : QStringLiteral("down"));
    QStringList addresses;
    for (const Ipv4Interface& ipv4 : adapter.ipv4)
        addresses << QStringLiteral("%1/%2")
                         .arg(QHostAddress(ipv4.address).toString())
                         .arg(ipv4.prefixLength);
    text += QStringLiteral(", IPv4: ")
            + (addresses.isEmpty() ? QStringLiteral("none") : addresses.join(QStringLiteral(" ")));
    return text;
}

QString bandText(int frequencyMHz)
{
    // Band::unknown leaves the switch and shares the final return, so a frequency outside the
    // known bands is still named in the line.
    switch (bandOf(frequencyMHz)) {
    case Band::band2_4GHz: return QStringLiteral("2.4 GHz");
    case Band::band5GHz: return QStringLiteral("5 GHz");
    case Band::band6GHz: return QStringLiteral("6 GHz");
    case Band::unknown: break;
    }
    return QStringLiteral("band unknown");
}

QString profileText(NetworkProfile profile)
{
    switch (profile) {
    case NetworkProfile::unknown: return QStringLiteral("unknown");
    case NetworkProfile::publicNetwork: return QStringLiteral("Public");
    case NetworkProfile::privateNetwork: return QStringLiteral("Private");
    case NetworkProfile::domainNetwork: return QStringLiteral("Domain");
    }
    return QStringLiteral("unknown");
}

QString firewallText(FirewallVerdict verdict)
{
    switch (verdict) {
    case FirewallVerdict::unknown: return QStringLiteral("unknown");
    case FirewallVerdict::mayBlock: return QStringLiteral("may block (its rules cannot be read)");
    case FirewallVerdict::open: return QStringLiteral("open");
    case FirewallVerdict::closed: return QStringLiteral("closed");
    }
    return QStringLiteral("unknown");
}

// Tells three states apart: no snapshot was taken, one was tried and failed, or one was read. Only
// the last has fields worth printing, so the first two return a single line.
QStringList networkLines(const std::optional<NetworkSnapshot>& network)
{
    if (!network)
        return {QStringLiteral("Not read")};
    if (!network->read)
        return {QStringLiteral("Could not be read")};
    QStringList lines;
    if (network->wifi) {
        const WifiLink& wifi = *network->wifi;
        lines << QStringLiteral("WiFi adapter: ") + adapterText(wifi.adapter);
        if (wifi.connected) {
            lines << QStringLiteral("WiFi network: \"%1\", %2 MHz (%3)%4")
                         .arg(ssidText(wifi.ssid))
                         .arg(wifi.frequencyMHz)
                         .arg(bandText(wifi.frequencyMHz),
                              wifi.wpa3Only ? QStringLiteral(", WPA3 only") : QString());
        } else {
            lines << QStringLiteral("WiFi network: not connected");
        }
    } else {
        // No WiFi entry has two meanings: the system said there is no adapter, or it could not be
        // asked. Support needs to know which, so wifiKnown decides the wording.
        lines << (network->wifiKnown ? QStringLiteral("WiFi adapter: none")
                                     : QStringLiteral("WiFi adapter: could not be asked"));
    }
    lines << QStringLiteral("Broadcast leaves through: ")
                 + (network->limitedBroadcastAdapter
                        ? adapterText(*network->limitedBroadcastAdapter)
                        : QStringLiteral("not known"));
    // Each VPN name is escaped and quoted by itself before joining, so a name that contains a
    // comma still reads as one name.
    QStringList vpns;
    for (const QString& vpn : network->vpns)
        vpns << QLatin1Char('"') + data(vpn) + QLatin1Char('"');
    lines << QStringLiteral("VPNs up: ")
                 + (vpns.isEmpty() ? QStringLiteral("none") : vpns.join(QStringLiteral(", ")));
    lines << QStringLiteral("Network profile: ") + profileText(network->profile);
    lines << QStringLiteral("Firewall on UDP 18266: ") + firewallText(network->firewall);
    // Worked out here from the same snapshot as the lines above, so the findings and the facts
    // they rest on cannot disagree within one report.
    const std::vector<Finding> findings = findingsFor(*network);
    if (findings.empty())
        lines << QStringLiteral("Findings: none");
    else
        lines << QStringLiteral("Findings:");
    for (const Finding& finding : findings)
        lines << QStringLiteral("- ") + data(finding.sentence + QLatin1Char(' ') + finding.action);
    return lines;
}

// The quotes keep a stored empty value, shown as "", apart from an absent one, shown as none.
QString optionalText(const std::optional<QString>& value)
{
    if (!value)
        return QStringLiteral("none");
    return QLatin1Char('"') + data(*value) + QLatin1Char('"');
}

QStringList attemptLines(const std::optional<SetupAttempt>& attempt)
{
    if (!attempt)
        return {QStringLiteral("None")};
    // Converted to UTC, so the report does not depend on the PC's time zone. A default-constructed
    // QDateTime is invalid and would give an empty string, hence the check.
    const QString started = attempt->started.isValid()
                                ? attempt->started.toUTC().toString(Qt::ISODate)
                                : QStringLiteral("unknown");
    // 12340 ms is shown as "12.3 s". An absent duration means the attempt had not ended, which
    // must not look like a duration of zero.
    const QString duration =
        attempt->durationMs
            ? QStringLiteral("%1 s").arg(double(*attempt->durationMs) / 1000.0, 0, 'f', 1)
            : QStringLiteral("did not end");
    QStringList offered;
    for (const QString& address : attempt->newDevicesOffered)
        offered << data(address);
    // Empty fields get words of their own, because a label with nothing after it would leave the
    // reader guessing whether something was lost.
    QStringList lines{
        QStringLiteral("Network: \"%1\"").arg(data(attempt->ssid)),
        QStringLiteral("Started: ") + started,
        QStringLiteral("Duration: ") + duration,
        QStringLiteral("Outcome: ") + data(attempt->outcome),
        QStringLiteral("Broadcast adapter: ")
            + (attempt->adapter.isEmpty() ? QStringLiteral("none named") : data(attempt->adapter)),
        QStringLiteral("Reason: ")
            + (attempt->reason.isEmpty() ? QStringLiteral("none") : data(attempt->reason)),
        QStringLiteral("New devices offered: ")
            + (offered.isEmpty() ? QStringLiteral("none") : offered.join(QStringLiteral(", "))),
    };
    if (attempt->causesShown.isEmpty())
        lines << QStringLiteral("Causes shown: none");
    else
        lines << QStringLiteral("Causes shown:");
    // The two spaces here come on top of the two that addSection() adds, so the causes stand one
    // step deeper than their heading.
    for (const QString& cause : attempt->causesShown)
        lines << QStringLiteral("  - ") + data(cause);
    lines << QStringLiteral("Wait ended by: ")
                 + (attempt->waitEnded.isEmpty() ? QStringLiteral("not ended")
                                                 : data(attempt->waitEnded));
    return lines;
}

void addSection(QString& text, const QString& title, const QStringList& lines)
{
    // The leading newline makes the blank line between sections; it relies on the text so far
    // ending in a newline, as the title line and each section do.
    text += QLatin1Char('\n') + title + QLatin1Char('\n');
    for (const QString& line : lines)
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
}

} // namespace

QString operatingSystemText()
{
    // One arg() call with four texts fills the markers in a single pass, so a "%" inside a system
    // string is not taken for a marker.
    return QStringLiteral("%1, kernel %2 %3, %4")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture());
}

QString appVersion()
{
    return QString::fromUtf8(zel_common::appVersion);
}

QString supportReport(const SupportReportInputs& inputs)
{
    QString text = QStringLiteral("ZEL Irrigation Control support report\n");
    addSection(text, QStringLiteral("Version"),
               {QStringLiteral("App: ") + data(inputs.version),
                QStringLiteral("Operating system: ") + data(inputs.operatingSystem),
                QStringLiteral("Qt: ") + data(inputs.qtVersion)});
    addSection(text, QStringLiteral("This PC's network"), networkLines(inputs.network));
    addSection(text, QStringLiteral("Stored controller"),
               {QStringLiteral("Address: ") + optionalText(inputs.storedAddress),
                QStringLiteral("BSSID: ") + optionalText(inputs.storedBssid)});
    // A caller that cannot see the app's attempts must say so through attemptKnown; otherwise an
    // empty lastAttempt would read as "None", a claim that no setup was ever run.
    addSection(text, QStringLiteral("Last setup"),
               inputs.attemptKnown
                   ? attemptLines(inputs.lastAttempt)
                   : QStringList{QStringLiteral("Not known here: the app's own report shows it")});

    QStringList diagnostics;
    // Absent and empty differ here as well: absent means this program cannot know the lines, empty
    // means there were none.
    if (!inputs.diagnostics) {
        diagnostics << QStringLiteral("Not known here: the app's own report shows them");
    } else if (inputs.diagnostics->isEmpty()) {
        diagnostics << QStringLiteral("None");
    } else {
        const QStringList& lines = *inputs.diagnostics;
        // Starts at the newest 50 lines and keeps their order: with 120 lines it runs from 70 to
        // 119, and with 30 the start of -20 is raised to 0. The colour codes go before escaping,
        // since withoutColourCodes() looks for the raw ESC character.
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - reportDiagnosticsLines);
             i < lines.size(); ++i)
            diagnostics << data(withoutColourCodes(lines.at(i)));
    }
    addSection(text,
               QStringLiteral("Diagnostics (the latest %1 lines)").arg(reportDiagnosticsLines),
               diagnostics);
    // Must stay the last step: anything added to the text after it would not be searched for
    // secrets.
    return withoutSecrets(text, inputs.secrets);
}

QString withoutSecrets(QString text, const QStringList& secrets)
{
    const QString hidden = QStringLiteral("[hidden]");
    for (const QString& secret : secrets) {
        // Replacing an empty string would insert the marker throughout the text.
        if (secret.isEmpty())
            continue;
        // Hex and base64 encode bytes, so both start from the UTF-8 form of the secret.
        const QByteArray utf8 = secret.toUtf8();
        // For the secret "a b?" the encoded forms are a%20b%3F, 6120623f, YSBiPw== and YSBiPw. The
        // padded base64 comes before the unpadded one; the other way round, the shorter form would
        // match first and leave "==" behind the marker.
        const QString forms[] = {
            secret,
            wifi_enroll::escapeForConsole(secret),
            QString::fromLatin1(QUrl::toPercentEncoding(secret)),
            QString::fromLatin1(utf8.toHex()),
            QString::fromLatin1(utf8.toBase64()),
            QString::fromLatin1(
                utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
        };
        // Ignoring case lets the lower-case hex from toHex() also match upper-case digits, and %3F
        // also match %3f.
        for (const QString& form : forms)
            text.replace(form, hidden, Qt::CaseInsensitive);
    }
    return text;
}

} // namespace pc_network
