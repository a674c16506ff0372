// Console reporting of errors that escaped every handler.
#include "unhandled_errors.h"

#include "console_text.h"
#include "exceptions.h"

#include <QCoreApplication>

#include <cstdio>

namespace zel {

namespace {

UnhandledErrorSink& sink()
{
    static UnhandledErrorSink current;
    return current;
}

} // namespace

void setUnhandledErrorSink(UnhandledErrorSink newSink)
{
    sink() = std::move(newSink);
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

void reportUnhandledError(const QString& text)
{
    // Error texts can carry outside text (a network name, an answer): one line, no escapes.
    const QString line = QStringLiteral("Unhandled error: ") + wifi_enroll::escapeForConsole(text);
    if (sink()) {
        sink()(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void reportUnhandledException(const std::exception& error)
{
    reportUnhandledError(errorText(error));
}

void installUnhandledErrorReporting()
{
    wifi_enroll::setUnhandledErrorHandler(
        [](const std::exception& error) { reportUnhandledException(error); });
}

QObject* longLivedContext()
{
    return QCoreApplication::instance();
}

} // namespace zel
