// On Linux the channel's scanner asks NetworkManager on the system bus.
#include "native/platform_scanner.h"

#include <QDBusConnection>

#include "native/linux/network_manager_scanner.h"
#include "scan_exceptions.h"
#include "wifi_scan_desktop_channel.h"

namespace wifi_scan_desktop {

// Answers the scan method with a scanner built anew for each call on the system bus connection, so
// no scanner state passes between scans. Another method name ends in MissingScannerException.
MethodHandler platformScannerHandler()
{
    return [](const QString& method, const QVariantList&) -> QVariant {
        if (method != QLatin1String(scanMethodName))
            throw MissingScannerException(QString::fromLatin1(scanChannelName), method);
        return NetworkManagerScanner(QDBusConnection::systemBus()).scan();
    };
}

std::chrono::milliseconds platformScanTimeout()
{
    // Default options, as scan() above uses, so both follow one limit.
    return NetworkManagerScanner::Options{}.scanTimeout;
}

} // namespace wifi_scan_desktop
