// The network scan client.
#include "wifi_scan_desktop.h"

#include <algorithm>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "wifi_scan_desktop_platform_interface.h"

namespace wifi_scan_desktop {

namespace {

std::optional<QList<WifiInfo>> convertAnswer(const std::optional<QString>& answer)
{
    if (!answer)
        throw GeneralException(QStringLiteral("Unknown error occurred"));
    return WifiScanDesktop::networksFromJson(*answer);
}

} // namespace

QFuture<std::optional<QList<WifiInfo>>> WifiScanDesktop::getAvailableNetworks() const
{
    QFuture<std::optional<QString>> answer =
        WifiScanDesktopPlatform::instance().getAvailableNetworks();
    // The application object outlives every scan (its aboutToQuit waits for the scan threads),
    // so the conversion comes back to its thread, the UI thread, even when the scanner
    // answers from a worker.
    const auto convert = [](const std::optional<QString>& text) { return convertAnswer(text); };
    if (QObject* uiThreadContext = QCoreApplication::instance())
        return answer.then(uiThreadContext, convert);
    return answer.then(QtFuture::Launch::Sync, convert);
}

QList<WifiInfo> WifiScanDesktop::networksFromJson(const QString& answer)
{
    // QJsonDocument takes only an array or an object at the top; inside brackets any JSON value
    // parses, so the kind of a wrong top-level value can be reported as such.
    const QByteArray wrapped = '[' + answer.toUtf8() + ']';
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError) {
        const std::int64_t offset = std::max<std::int64_t>(0, std::int64_t(error.offset) - 1);
        throw FormatException(error.errorString(), offset);
    }
    const QJsonArray outer = document.array();
    if (outer.size() != 1)
        throw FormatException(QStringLiteral("expected one JSON value"), 0);

    const QJsonValue top = outer.first();
    if (!top.isArray())
        throw TypeError(QStringLiteral("The answer is not a JSON array"));

    const QJsonArray elements = top.toArray();
    QList<WifiInfo> networks;
    networks.reserve(elements.size());
    for (qsizetype index = 0; index < elements.size(); ++index) {
        const QJsonValue element = elements.at(index);
        if (!element.isObject())
            throw TypeError(
                QStringLiteral("Element %1 of the answer is not a JSON object").arg(index));
        networks.append(WifiInfo::fromJson(element.toObject()));
    }
    return networks;
}

} // namespace wifi_scan_desktop
