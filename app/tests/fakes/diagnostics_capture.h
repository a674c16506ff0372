// Captures what the app prints while it lives, one list per kind; lines also reach the capture
// that was in place before, so a test's capture and its fixture's see the same lines. Library log
// lines, which worker threads write, are left out.
#pragma once

#include "platform/diagnostics.h"

#include <QStringList>

#include <memory>

namespace zel::testing {

class DiagnosticsCapture
{
    struct Lines
    {
        QStringList console;
        QStringList unhandled;
        QStringList startup;
    };
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    std::shared_ptr<DiagnosticsSink> m_previous = std::make_shared<DiagnosticsSink>();

public:
    DiagnosticsCapture()
    {
        *m_previous = setDiagnosticsSink(
            [lines = m_lines, previous = m_previous](Diagnostic kind, const QString& line) {
                switch (kind) {
                case Diagnostic::ConsoleLine: lines->console << line; break;
                case Diagnostic::UnhandledError: lines->unhandled << line; break;
                case Diagnostic::StartupFailure: lines->startup << line; break;
                case Diagnostic::LibraryLog: return;
                }
                if (*previous)
                    (*previous)(kind, line);
            });
    }
    ~DiagnosticsCapture() { setDiagnosticsSink(*m_previous); }

    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    QStringList& console = m_lines->console;
    QStringList& unhandled = m_lines->unhandled;
    QStringList& startup = m_lines->startup;
};

} // namespace zel::testing
