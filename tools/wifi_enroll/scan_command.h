// `wifi-enroll scan`: lists the wireless networks that this computer sees.
#pragma once

#include <QStringList>

// Takes the command's arguments, the command name first, as the other commands do. Returns the
// process exit code.
int runScanCommand(const QStringList& arguments);
