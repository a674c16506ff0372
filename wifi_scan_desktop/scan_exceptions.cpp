// Failures of a network scan.
#include "scan_exceptions.h"

#include <utility>

namespace wifi_scan_desktop {

// Builds the two texts that a scan failure carries: the bare message, and the printed form, held
// as a std::string so that what() can return a pointer without converting. Derived constructors
// compose the printed form and pass both on. Here it comes from m_message, which is initialized
// first, because the parameter has already been moved from.
ScanException::ScanException(QString message)
    : m_message(std::move(message)), m_printed(m_message.toStdString())
{}

ScanException::ScanException(QString message, const QString& printedForm)
    : m_message(std::move(message)), m_printed(printedForm.toStdString())
{}

GeneralException::GeneralException(const QString& message)
    : ScanException(message, QStringLiteral("Exception: ") + message)
{}

TypeError::TypeError(const QString& message)
    : ScanException(message, QStringLiteral("TypeError: ") + message)
{}

FormatException::FormatException(const QString& message, std::int64_t offset)
    : ScanException(message,
                    QStringLiteral("FormatException: %1 (at byte %2)").arg(message).arg(offset))
{}

// One arg() call fills both places, so a "%2" inside the code is not taken for a placeholder.
ChannelException::ChannelException(const QString& code, const QString& message)
    : ScanException(message, QStringLiteral("ChannelException(%1): %2").arg(code, message))
{}

MissingScannerException::MissingScannerException(const QString& channel, const QString& method)
    : ChannelException(
        QStringLiteral("missing_scanner"),
        QStringLiteral("No native scanner answers method %1 on channel %2").arg(method, channel))
{}

} // namespace wifi_scan_desktop
