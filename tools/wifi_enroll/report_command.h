// `wifi-enroll report`: the app's support report, from what this tool can see.
#pragma once

#include "command_options.h"

#include <QString>

#include <optional>

// The app's preference file, where the app keeps it for this user (it may not exist).
QString appPreferencesFile();
// One of the app's stored values, read from that file without ever writing it.
std::optional<QString> storedAppValue(const QString& key);

// Runs the command with options that parsed. Returns the process exit code.
int runReport(const wifi_enroll_cli::ReportOptions& options);
