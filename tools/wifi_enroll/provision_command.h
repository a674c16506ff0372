// `wifi-enroll provision`: broadcasts a provisioning request until the first controller answers.
#pragma once

#include <QStringList>

// Takes the command's arguments, the command name first. Needs a QCoreApplication.
int runProvisionCommand(const QStringList& arguments);
