// Gathering the app's support report.
#include "app_support_report.h"

#include "diagnostics.h"
#include "held_secrets.h"
#include "network_check.h"
#include "services.h"
#include "unhandled_errors.h"

#include <exception>
#include <memory>

namespace zel {

namespace {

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

} // namespace zel
