// Console reporting of errors that escaped every handler.
#include "unhandled_errors.h"

#include "console_text.h"
#include "diagnostics.h"

#include <QCoreApplication>

namespace zel {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

void reportUnhandledError(const QString& text)
{
    // Error texts can carry outside text (a network name, an answer): one line, no escapes.
    // Fixed prefix, matched by readers of the console and by tests: do not reword.
    emitDiagnostic(Diagnostic::UnhandledError,
                   QStringLiteral("Unhandled error: ") + wifi_enroll::escapeForConsole(text));
}

void reportRefusal(const QString& text)
{
    const QString escaped = wifi_enroll::escapeForConsole(text);
    emitDiagnostic(Diagnostic::UnhandledError, QStringLiteral("Unhandled error: ") + escaped,
                   QStringLiteral("Refused before sending: ") + escaped);
}

void reportUnhandledException(const std::exception& error)
{
    reportUnhandledError(errorText(error));
}

QObject* longLivedContext()
{
    return QCoreApplication::instance();
}

} // namespace zel
