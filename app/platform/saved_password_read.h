// Asks for the WiFi password this PC keeps for one network, off the UI thread, for the password
// dialog of that network.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

namespace zel {

// Looks up on a worker thread and completes on the UI thread, always after the call has
// returned. Nothing (never a failure) when the lookup is missing, fails or finds none: a saved
// password is only a help, and its absence is said nowhere.
QFuture<std::optional<QString>> readSavedPassword(const QByteArray& ssid);

} // namespace zel
