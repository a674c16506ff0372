// Collects the library logger's lines for a test and restores the console and threshold after.
#pragma once

#include "logger.h"

#include <QRegularExpression>
#include <QStringList>

#include <mutex>

// Points the shared library logger at a locked list for this object's lifetime, and messages()
// then strips the decoration from a snapshot that lines() took. The mutex makes the class
// uncopyable, so the address held by the sink stays right.
class LogCapture
{
public:
    explicit LogCapture(wifi_enroll::LogLevel threshold = wifi_enroll::LogLevel::Info)
        : m_previousThreshold(wifi_enroll::libraryLogger().threshold())
    {
        wifi_enroll::libraryLogger().setThreshold(threshold);
        wifi_enroll::libraryLogger().setSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }

    ~LogCapture()
    {
        // The sink holds this object's address, so it goes before the members do.
        wifi_enroll::libraryLogger().setSink({});
        wifi_enroll::libraryLogger().setThreshold(m_previousThreshold);
    }

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // "LEVEL message" for each line, without colours and time, for comparing sequences.
    QStringList messages() const
    {
        // Dots match line breaks too, so an error's second line lands in the message group, inner
        // colour codes included. A line ending in a stack trace has no final reset and comes out
        // as UNFORMATTED.
        static const QRegularExpression format(
            QStringLiteral("^\033\\[\\d+m\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \\[wifi_enroll\\] "
                           "\\[([A-Z]+)\\] (.*)\033\\[0m$"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList result;
        for (const QString& line : lines()) {
            const QRegularExpressionMatch match = format.match(line);
            result << (match.hasMatch() ? match.captured(1) + QLatin1Char(' ') + match.captured(2)
                                        : QStringLiteral("UNFORMATTED ") + line);
        }
        return result;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    wifi_enroll::LogLevel m_previousThreshold;
};
