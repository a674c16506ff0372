// The network scan client: asks the current scanner instance for the visible networks and
// turns its JSON answer into WifiInfo records.
#pragma once

#include <optional>

#include <QFuture>
#include <QList>
#include <QString>

#include "scan_exceptions.h"
#include "wifi_info.h"

namespace wifi_scan_desktop {

class WifiScanDesktop {
public:
    // One record per element of the answer, in its order. Fails with the channel's error,
    // TypeError, GeneralException("Unknown error occurred") or FormatException; never yields
    // a partial list. The result may in principle be absent, so callers check it.
    QFuture<std::optional<QList<WifiInfo>>> getAvailableNetworks() const;

    // The conversion of one answer text, all or nothing.
    static QList<WifiInfo> networksFromJson(const QString& answer);
};

} // namespace wifi_scan_desktop
