// Reads the PC's own network off the UI thread, for the network list's notice, the password
// dialog's warning, the way out for the broadcast and the causes of a long wait.
#pragma once

#include "network_snapshot.h"

#include <QFuture>

namespace zel {

// Reads on a worker thread and completes on the UI thread, always after the call has returned;
// cancelled when the application quits before it could run.
QFuture<pc_network::NetworkSnapshot> readNetworkSnapshot();

} // namespace zel
