// Reads the PC's own network off the UI thread, for the network list's notice, the password
// dialog's warning, the way out for the broadcast and the causes of a long wait.
#pragma once

#include "network_snapshot.h"

#include <QFuture>

namespace zel {

// Completes on a worker thread with what the registered network source reads; cancelled when
// the application quits before it could run.
QFuture<pc_network::NetworkSnapshot> readNetworkSnapshot();

} // namespace zel
