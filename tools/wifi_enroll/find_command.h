// `wifi-enroll find`: finds the controller on the local network by its hardware address.
#pragma once

#include "command_options.h"

// Runs the command with options that parsed. Returns the process exit code: 0 found, 1 not
// found or refused, 2 for an adapter named by hand that does not exist or may not be searched.
// Needs a QCoreApplication.
int runFind(const wifi_enroll_cli::FindOptions& options);
