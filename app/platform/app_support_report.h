// The app's support report: what the shared report builder needs, gathered from the app's own
// services, and the last guided setup of this run.
#pragma once

#include "support_report.h"

#include <QDate>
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

// Where "Save support report…" proposes to save it: the user's documents folder (the home
// folder where the system has none), under a name that carries the day.
QString supportReportFolder();
QString supportReportFileName(const QDate& day);

// Writes the report as UTF-8, whole or not at all: a full disk or a folder that cannot be
// written leaves any earlier file as it was. The reason on failure, as the user should read it.
std::optional<QString> writeSupportReport(const QString& path, const QString& report);

} // namespace zel
