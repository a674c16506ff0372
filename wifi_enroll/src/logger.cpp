// Console lines in the library's format: colour, time, logger name, level, message, reset.
#include "logger.h"

#include "console_text.h"

#include <cstdio>
#include <mutex>

namespace wifi_enroll {

namespace {

const char* colourOf(LogLevel level)
{
    switch (level) {
    case LogLevel::None: return "\033[36m";
    case LogLevel::Error: return "\033[31m";
    case LogLevel::Warning: return "\033[33m";
    case LogLevel::Info: return "\033[32m";
    case LogLevel::Debug: return "\033[35m";
    case LogLevel::Verbose: return "\033[37m";
    }
    return "";
}

const char* nameOf(LogLevel level)
{
    switch (level) {
    case LogLevel::None: return "NONE";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Verbose: return "VERBOSE";
    }
    return "";
}

void writeToStderr(const QString& line)
{
    // One write per line, so that lines of the UI thread and a worker never interleave.
    static std::mutex mutex;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// Reading the local time goes through the C library's time-zone state; one reader at a time,
// under a lock that both threads (and ThreadSanitizer) can see.
QTime localTimeNow()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return QTime::currentTime();
}

std::shared_ptr<const Logger::Sink> consoleSink()
{
    static const auto sink = std::make_shared<const Logger::Sink>(writeToStderr);
    return sink;
}

} // namespace

Logger::Logger(QString name, LogLevel threshold)
    : m_name(std::move(name)), m_threshold(threshold), m_sink(consoleSink())
{}

void Logger::setSink(Sink sink)
{
    m_sink = sink ? std::make_shared<const Sink>(std::move(sink)) : consoleSink();
}

bool Logger::isEnabled(LogLevel level) const
{
    return m_threshold != LogLevel::None && level <= m_threshold;
}

void Logger::log(LogLevel level, const QString& message, const std::optional<QString>& error,
                 const std::optional<QString>& stackTrace) const
{
    if (!isEnabled(level))
        return;
    (*m_sink)(formatLine(level, localTimeNow(), m_name, message, error, stackTrace));
}

void Logger::error(const QString& message, const std::optional<QString>& error,
                   const std::optional<QString>& stackTrace) const
{
    log(LogLevel::Error, message, error, stackTrace);
}

QString Logger::formatLine(LogLevel level, const QTime& time, const QString& name,
                           const QString& message, const std::optional<QString>& error,
                           const std::optional<QString>& stackTrace)
{
    const QString colour = QString::fromLatin1(colourOf(level));
    const QString reset = QStringLiteral("\033[0m");
    QString line = colour + QLatin1Char('[') + time.toString(QStringLiteral("HH:mm:ss.zzz"))
                   + QStringLiteral("] [") + name + QStringLiteral("] [")
                   + QString::fromLatin1(nameOf(level)) + QStringLiteral("] ")
                   + escapeForConsole(message) + reset;
    // Messages and error texts can carry outside text (socket errors, answers): escaped, they
    // stay on their line and cannot drive the terminal. The colour codes are ours.
    if (error)
        line += QLatin1Char('\n') + colour + QStringLiteral("[exception] ")
                + escapeForConsole(*error) + reset;
    if (stackTrace) {
        line += QLatin1Char('\n') + colour + QStringLiteral("[stacktrace]") + reset
                + QLatin1Char('\n') + *stackTrace;
    }
    return line;
}

Logger& libraryLogger()
{
    static Logger logger(QStringLiteral("wifi_enroll"));
    return logger;
}

} // namespace wifi_enroll
