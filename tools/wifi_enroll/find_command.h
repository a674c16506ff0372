// `wifi-enroll find`: finds the controller on the local network by its hardware address.
#pragma once

#include <QStringList>

// Takes the command's arguments, the command name first, as the other commands do. Returns the
// process exit code: 0 found, 1 not found or refused, 2 bad options.
int runFindCommand(const QStringList& arguments);
