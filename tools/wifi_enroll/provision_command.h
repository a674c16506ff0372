// `wifi-enroll provision`: broadcasts a provisioning request until the first controller answers.
#pragma once

#include "command_options.h"

// Runs the command with options that parsed: chooses the adapter, reads the password (or takes
// the one this computer keeps for the network), then broadcasts. Returns the process exit code.
// Needs a QCoreApplication.
int runProvision(const wifi_enroll_cli::ProvisionOptions& options);
