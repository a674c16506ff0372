// The app's one output sink and its console default.
#include "diagnostics.h"

#include "exceptions.h"
#include "logger.h"
#include "platform/console_output.h"
#include "platform/held_secrets.h"
#include "platform/unhandled_errors.h"

#include "support_report.h"

#include <memory>
#include <mutex>

namespace zel {

namespace {

// Passes each emitted line along two ways: a copy without held secrets goes into a short history,
// and the line itself goes to the installed sink or the console. installDiagnostics leads the
// library's log and unhandled errors into the same path. Lines may come from several threads, so
// the sink and the history each have their own mutex.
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

struct Recent
{
    std::mutex mutex;
    QStringList lines;
};

Recent& recent()
{
    static Recent instance;
    return instance;
}

void keep(const QString& line)
{
    // Done before locking, so the history's mutex is not held while heldSecrets takes its own.
    const QString kept = pc_network::withoutSecrets(line, heldSecrets());
    std::lock_guard lock(recent().mutex);
    recent().lines << kept;
    // Each call adds one line, so dropping one is enough: the 51st pushes out the oldest and 50
    // remain.
    if (recent().lines.size() > keptDiagnosticsLines)
        recent().lines.removeFirst();
}

void writeToConsole(Diagnostic kind, const QString& line)
{
    writeConsoleLine(kind == Diagnostic::ConsoleLine ? ConsoleStream::Output : ConsoleStream::Error,
                     line);
}

} // namespace

DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink)
{
    // An empty sink is stored as a null pointer, which emitDiagnostic takes to mean the console.
    auto replacement = sink ? std::make_shared<const DiagnosticsSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(slot().mutex);
    const auto previous = std::exchange(slot().sink, std::move(replacement));
    return previous ? *previous : DiagnosticsSink{};
}

QStringList recentDiagnostics()
{
    std::lock_guard lock(recent().mutex);
    return recent().lines;
}

void emitDiagnostic(Diagnostic kind, const QString& line)
{
    emitDiagnostic(kind, line, line);
}

void emitDiagnostic(Diagnostic kind, const QString& line, const QString& reportLine)
{
    keep(reportLine);
    std::shared_ptr<const DiagnosticsSink> sink;
    {
        // Only the pointer is copied under the lock. The sink can then emit or replace the sink
        // without deadlock, and the copy keeps it alive through the call even if another thread
        // replaces it.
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
