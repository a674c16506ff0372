// The app's support report: what the shared report builder needs, gathered from the app's own
// services, and the last guided setup of this run.
#pragma once

#include "support_report.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace zel {

// The provisioning flow records each attempt here as it starts, finds its way out and ends. UI
// thread only; kept for this run of the app.
void recordSetupAttempt(const pc_network::SetupAttempt& attempt);
std::optional<pc_network::SetupAttempt> lastSetupAttempt();
void forgetSetupAttempt();

// Reads this PC's network off the UI thread and the stored controller, then builds the report.
QFuture<QString> appSupportReport();

} // namespace zel
