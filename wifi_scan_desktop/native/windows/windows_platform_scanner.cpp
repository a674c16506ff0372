// On Windows the channel's scanner asks the WLAN API.
#include "native/platform_scanner.h"

#include "native/windows/wlan_scanner.h"
#include "scan_exceptions.h"
#include "wifi_scan_desktop_channel.h"

namespace wifi_scan_desktop {

// Answers the scan method by running the WLAN scan on the calling thread, which blocks meanwhile,
// and passes its UTF-8 JSON on as a QString. Another method name throws MissingScannerException.
MethodHandler platformScannerHandler()
{
    return [](const QString& method, const QVariantList&) -> QVariant {
        if (method != QLatin1String(scanMethodName))
            throw MissingScannerException(QString::fromLatin1(scanChannelName), method);
        return QString::fromStdString(scanWlanNetworks(wlanScanTimeout));
    };
}

std::chrono::milliseconds platformScanTimeout()
{
    // Must match the limit passed to scanWlanNetworks above.
    return wlanScanTimeout;
}

} // namespace wifi_scan_desktop
