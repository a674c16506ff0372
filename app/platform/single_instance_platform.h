// The single-instance socket's platform side: where it lives and who is at the other end.
// single_instance_posix.cpp and single_instance_windows.cpp hold one each.
#pragma once

#include <QString>
#include <QtGlobal>

namespace zel::instance_platform {

// The socket's name for this user and data folder (see singleInstanceName); empty when no
// place of this user's own can be had.
QString socketName(const QString& dataFolder);

// Whether the process at the other end of a connected socket runs as this user: the launch that
// connected (asked by the server) or the app that listens (asked by a launch).
bool clientIsThisUser(qintptr descriptor);
bool serverIsThisUser(qintptr descriptor);

#ifndef Q_OS_WIN
// `runtimeFolder` when it is a folder (not a link) of this user's that nobody else may enter;
// else `fallback`, made with 0700 when missing, its mode mended when it is this user's. Empty
// when neither is this user's own.
QString privateFolder(const QString& runtimeFolder, const QString& fallback);
#endif

} // namespace zel::instance_platform
