// `wifi-enroll report`: the same report as the app's "Copy support report", built by the same
// code. The tool reads the app's stored controller from the app's own preference file and never
// writes it; the app's last setup and its diagnostics lines live only in the app while it runs,
// so the report says where to find them instead.
#include "report_command.h"

#include "network_source.h"
#include "stored_preferences.h"
#include "support_report.h"
#include "tool_output.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <optional>

// Through the app's own reader, so that the tool agrees with the app: an absent file or key reads
// as nothing stored, a damaged file gives what the app keeps of it. Only read: the app keeps a
// damaged file aside at its next start, never the tool.
std::optional<QString> storedAppValue(const QString& key)
{
    const pc_network::StoredPreferences stored =
        pc_network::readStoredPreferences(appPreferencesFile());
    const auto found = stored.values.constFind(key);
    if (found == stored.values.cend())
        return std::nullopt;
    return *found;
}

// The standard location depends on the application's names, so they are the app's while it is
// asked, and the tool's again after.
QString appPreferencesFile()
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(pc_network::appOrganizationName);
    QCoreApplication::setApplicationName(pc_network::appApplicationName);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    return QDir(folder).filePath(pc_network::preferencesFileName);
}

int runReport(const wifi_enroll_cli::ReportOptions&)
{
    pc_network::SupportReportInputs inputs;
    inputs.version = pc_network::appVersion();
    inputs.operatingSystem = pc_network::operatingSystemText();
    inputs.qtVersion = QString::fromLatin1(qVersion());
    inputs.network = pc_network::systemNetworkSource()->read();
    inputs.storedAddress = storedAppValue(pc_network::storedAddressKey);
    inputs.storedBssid = storedAppValue(pc_network::storedBssidKey);
    inputs.attemptKnown = false;
    writeText(ConsoleStream::Output, pc_network::supportReport(inputs));
    return 0;
}
