// Everything the app prints: the screens' console lines, errors that nobody waited for, a
// service that could not be registered, and the provisioning library's log. One sink takes it
// all; the app leaves it on the console, tests put a capture in its place.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zel {

enum class Diagnostic {
    ConsoleLine, // the screens' own lines (the chosen network, a failed scan): standard output
    UnhandledError, // "Unhandled error: ...": standard error
    StartupFailure, // a platform service that could not be registered: standard error
    LibraryLog, // the provisioning library's log lines, also from its worker threads: standard
                // error
};

// Called from the UI thread and, for library log lines, from worker threads.
using DiagnosticsSink = std::function<void(Diagnostic kind, const QString& line)>;

// An empty sink restores the console. Returns the sink it replaces.
DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink);
void emitDiagnostic(Diagnostic kind, const QString& line);
// The same, with the support report's copy worded as `reportLine`: the console keeps the line
// that its readers match, the report says what the line is.
void emitDiagnostic(Diagnostic kind, const QString& line, const QString& reportLine);

// The latest lines of every kind, oldest first (at most `keptDiagnosticsLines`), for the support
// report; a secret this process held while a line was made is left out of the kept copy.
inline constexpr int keptDiagnosticsLines = 50;
QStringList recentDiagnostics();

// A line of the screens' own; outside text in it must already be escaped.
inline void printLine(const QString& line)
{
    emitDiagnostic(Diagnostic::ConsoleLine, line);
}

// Points the provisioning library's log and its errors that nobody handles at the sink. Once,
// at start-up, before a provisioner starts.
void installDiagnostics();

} // namespace zel
