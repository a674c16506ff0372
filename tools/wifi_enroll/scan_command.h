// `wifi-enroll scan`: lists the wireless networks that this computer sees.
#pragma once

#include "command_options.h"

// Runs the command with options that parsed. Returns the process exit code.
int runScan(const wifi_enroll_cli::ScanOptions& options);
