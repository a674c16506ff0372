// The plain-text report a user hands to support: the version, the system, this PC's network,
// the stored controller, the last guided setup and the latest diagnostics lines. The app copies
// it to the clipboard and `wifi-enroll report` prints it; both build it here, from values their
// callers read, so this file reads nothing itself.
#pragma once

#include "app_identity.h"
#include "network_snapshot.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace pc_network {

// The app's identity (common/app_identity.h) as the report and the readers of the app's files
// use it: its names also name the app's data folder, where the tool finds the preference file.
inline const QString appOrganizationName = QString::fromUtf8(zel_common::appOrganizationName);
inline const QString appApplicationName = QString::fromUtf8(zel_common::appApplicationName);
inline const QString preferencesFileName = QStringLiteral("preferences.ini");

// The preference keys of the controller's address and hardware address.
inline const QString storedAddressKey = QStringLiteral("ip");
inline const QString storedBssidKey = QStringLiteral("bssid");

// "Debian GNU/Linux 12 (bookworm), kernel linux 6.1.0-18-amd64, x86_64" and the like.
QString operatingSystemText();

// This build's version, the same number as the Windows version resource and the packages carry.
QString appVersion();

// One guided setup as the app remembers it. It holds the network's name and never its password.
struct SetupAttempt
{
    QString ssid;
    QDateTime started; // UTC
    // Absent while the attempt had not ended (still running, or the app closed or crashed).
    std::optional<std::int64_t> durationMs;
    QString outcome;
    // The adapter the broadcast was held to; empty when the system chose or nothing was sent.
    QString adapter;
    // Why that way (or why nothing was sent).
    QString reason;
    // What the wait showed: the addresses of the new devices it offered, the likely causes it
    // named last (as read, without the dialog's bullets), and how it ended ("an answer",
    // "\"Use this address\"", "Stop", "the app closed", "a failure"); empty while it lasts.
    QStringList newDevicesOffered;
    QStringList causesShown;
    QString waitEnded;

    friend bool operator==(const SetupAttempt&, const SetupAttempt&) = default;
};

struct SupportReportInputs
{
    QString version;
    QString operatingSystem;
    QString qtVersion;
    // Absent: this PC's network was not read.
    std::optional<NetworkSnapshot> network;
    std::optional<QString> storedAddress;
    std::optional<QString> storedBssid;
    std::optional<SetupAttempt> lastAttempt;
    // False where the app's attempts cannot be seen (the tool): said instead of "None".
    bool attemptKnown = true;
    // Oldest first; only the newest `reportDiagnosticsLines` are used. Absent: not known to this
    // program (the tool cannot see the app's).
    std::optional<QStringList> diagnostics;
    // Texts that must not appear in any form (a password this program holds, a saved key).
    QStringList secrets;
};

inline constexpr int reportDiagnosticsLines = 50;

// Outside text (names, stored values, diagnostics) is escaped as console lines are, so each
// stays on its line.
QString supportReport(const SupportReportInputs& inputs);

// `text` with every secret, in each form a report could carry it (as it is, escaped, percent-,
// hex- or base64-encoded), replaced by "[hidden]".
QString withoutSecrets(QString text, const QStringList& secrets);

} // namespace pc_network
