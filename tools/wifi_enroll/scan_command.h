// `wifi-enroll scan`: lists the wireless networks that this computer sees.
#pragma once

#include <QStringList>

// Arguments are those after "scan". Returns the process exit code.
int runScanCommand(const QStringList& arguments);
