// The scanner instance behind the channel "get_available_networks".
#include "wifi_scan_desktop_channel.h"

#include "scan_exceptions.h"

namespace wifi_scan_desktop {

// Sends the fixed scan method over the channel and narrows the untyped reply to a text, no value
// or a TypeError carried by the future.
ChannelWifiScanDesktop::ChannelWifiScanDesktop() : m_channel(QString::fromLatin1(scanChannelName))
{}

QFuture<std::optional<QString>> ChannelWifiScanDesktop::getAvailableNetworks()
{
    // Sync adds no thread hop: the check may run on whichever thread completes the call, so it
    // must not touch UI state.
    return m_channel.invokeMethod(QString::fromLatin1(scanMethodName))
        .then(QtFuture::Launch::Sync, [](const QVariant& answer) -> std::optional<QString> {
            if (!answer.isValid() || answer.metaType() == QMetaType::fromType<std::nullptr_t>())
                return std::nullopt;
            if (answer.metaType() != QMetaType::fromType<QString>())
                throw TypeError(QStringLiteral("The scanner answered with %1, expected a text")
                                    .arg(QString::fromLatin1(answer.metaType().name())));
            return answer.toString();
        });
}

} // namespace wifi_scan_desktop
