// The app's one output sink and its console default.
#include "diagnostics.h"

#include "exceptions.h"
#include "logger.h"
#include "platform/console_output.h"
#include "platform/unhandled_errors.h"

#include <memory>
#include <mutex>

namespace zel {

namespace {

struct SinkSlot
{
    std::mutex mutex;
    std::shared_ptr<const DiagnosticsSink> sink;
};

SinkSlot& slot()
{
    static SinkSlot instance;
    return instance;
}

void writeToConsole(Diagnostic kind, const QString& line)
{
    writeConsoleLine(kind == Diagnostic::ConsoleLine ? ConsoleStream::Output : ConsoleStream::Error,
                     line);
}

} // namespace

DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink)
{
    auto replacement = sink ? std::make_shared<const DiagnosticsSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(slot().mutex);
    const auto previous = std::exchange(slot().sink, std::move(replacement));
    return previous ? *previous : DiagnosticsSink{};
}

void emitDiagnostic(Diagnostic kind, const QString& line)
{
    std::shared_ptr<const DiagnosticsSink> sink;
    {
        std::lock_guard lock(slot().mutex);
        sink = slot().sink;
    }
    if (sink)
        (*sink)(kind, line);
    else
        writeToConsole(kind, line);
}

void installDiagnostics()
{
    wifi_enroll::libraryLogger().setSink(
        [](const QString& line) { emitDiagnostic(Diagnostic::LibraryLog, line); });
    wifi_enroll::setUnhandledErrorHandler(
        [](const std::exception& error) { reportUnhandledException(error); });
}

} // namespace zel
