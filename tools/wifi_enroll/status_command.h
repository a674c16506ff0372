// `wifi-enroll status`: whether the controller answers at its address, in the home screen's words.
#pragma once

#include "command_options.h"

// Runs the command with options that parsed. Returns the process exit code: 0 the controller
// answers (with --find: or was found elsewhere), 1 another device or nothing answers, 2 nothing
// stored to check. Needs a QCoreApplication.
int runStatus(const wifi_enroll_cli::StatusOptions& options);
