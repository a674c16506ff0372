// firewalld on the system bus: its service, object path and interfaces. Calls go through
// BusCalls (bus_calls.h).
#pragma once

#include <QString>

#include "bus_calls.h"

namespace system_bus::firewalld {

inline const QString service = QStringLiteral("org.fedoraproject.FirewallD1");
inline const QString path = QStringLiteral("/org/fedoraproject/FirewallD1");
inline const QString mainInterface = QStringLiteral("org.fedoraproject.FirewallD1");
inline const QString zoneInterface = QStringLiteral("org.fedoraproject.FirewallD1.zone");

} // namespace system_bus::firewalld
