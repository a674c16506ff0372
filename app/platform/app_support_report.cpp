// Gathering the app's support report.
#include "app_support_report.h"

#include "diagnostics.h"
#include "held_secrets.h"
#include "network_check.h"
#include "services.h"
#include "unhandled_errors.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>
#include <memory>

namespace zel {

namespace {

// Keeps the latest setup attempt and combines it with diagnostics, the network snapshot and stored
// preferences into one report text, which can then be saved to a file. The attempt lives in a
// static without a lock, so recording, reading and forgetting it belong on one thread. The
// report's inputs are copied from one continuation to the next, so an attempt recorded while a
// report is being gathered does not change it.
std::optional<pc_network::SetupAttempt>& lastAttempt()
{
    static std::optional<pc_network::SetupAttempt> attempt;
    return attempt;
}

} // namespace

void recordSetupAttempt(const pc_network::SetupAttempt& attempt)
{
    lastAttempt() = attempt;
}

std::optional<pc_network::SetupAttempt> lastSetupAttempt()
{
    return lastAttempt();
}

void forgetSetupAttempt()
{
    lastAttempt().reset();
}

// The lines and the attempt are taken at the press; the network and the store when they answer.
QFuture<QString> appSupportReport()
{
    pc_network::SupportReportInputs inputs;
    inputs.version = pc_network::appVersion();
    inputs.operatingSystem = pc_network::operatingSystemText();
    inputs.qtVersion = QString::fromLatin1(qVersion());
    inputs.lastAttempt = lastSetupAttempt();
    inputs.diagnostics = recentDiagnostics();
    QObject* context = longLivedContext();
    // The first continuation itself returns a future, as the preferences arrive later; unwrap
    // turns the nested result into a plain QFuture<QString>. An exception in either stage skips
    // the rest and reaches the caller through that future.
    return readNetworkSnapshot()
        .then(context,
              [inputs, context](const pc_network::NetworkSnapshot& snapshot) mutable {
                  inputs.network = snapshot;
                  return services::preferences().then(
                      context, [inputs](const std::shared_ptr<PreferenceStore>& store) mutable {
                          inputs.storedAddress = store->getString(controllerAddressKey);
                          inputs.storedBssid = store->getString(controllerBssidKey);
                          // Whatever this process holds now, as well as what the kept lines
                          // already left out.
                          inputs.secrets = heldSecrets();
                          return pc_network::supportReport(inputs);
                      });
              })
        .unwrap();
}

QString supportReportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt may name a documents folder that was never created, so its existence is checked too.
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

QString supportReportFileName(const QDate& day)
{
    return QStringLiteral("zel-support-report-%1.txt").arg(day.toString(Qt::ISODate));
}

std::optional<QString> writeSupportReport(const QString& path, const QString& report)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so each early
    // return leaves an existing report untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = report.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting, which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // Buffered bytes may reach the disk only here, so a full write above is not yet success.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace zel
