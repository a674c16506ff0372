// The library's leveled logger. A Logger is a small value: a copy handed to the worker writes
// under the same name, threshold and sink.
#pragma once

#include <QString>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

namespace wifi_enroll {

enum class LogLevel { None, Error, Warning, Info, Debug, Verbose };

class Logger
{
public:
    // Receives each finished line, without a trailing line break. Called from the UI thread
    // and from workers, so a sink must be thread-safe.
    using Sink = std::function<void(const QString& line)>;

    explicit Logger(QString name, LogLevel threshold = LogLevel::Info);

    const QString& name() const { return m_name; }
    LogLevel threshold() const { return m_threshold; }
    void setThreshold(LogLevel threshold) { m_threshold = threshold; }
    // An empty sink restores the console (stderr).
    void setSink(Sink sink);

    bool isEnabled(LogLevel level) const;
    void log(LogLevel level, const QString& message, const std::optional<QString>& error = {},
             const std::optional<QString>& stackTrace = {}) const;
    void error(const QString& message, const std::optional<QString>& error = {},
               const std::optional<QString>& stackTrace = {}) const;
    void warning(const QString& message) const { log(LogLevel::Warning, message); }
    void info(const QString& message) const { log(LogLevel::Info, message); }
    void debug(const QString& message) const { log(LogLevel::Debug, message); }
    void verbose(const QString& message) const { log(LogLevel::Verbose, message); }

    static QString formatLine(LogLevel level, const QTime& time, const QString& name,
                              const QString& message, const std::optional<QString>& error = {},
                              const std::optional<QString>& stackTrace = {});

private:
    QString m_name;
    LogLevel m_threshold;
    std::shared_ptr<const Sink> m_sink;
};

// The library's one logger, "wifi_enroll", made on first use. Configure it on the UI thread
// before a provisioner starts: each start hands the worker a copy.
Logger& libraryLogger();

// Byte lists as log lines show them: [1, -2, 3].
template <typename Container>
QString listText(const Container& values)
{
    QString text = QStringLiteral("[");
    bool first = true;
    for (const auto value : values) {
        if (!first)
            text += QStringLiteral(", ");
        text += QString::number(static_cast<long long>(value));
        first = false;
    }
    return text + QStringLiteral("]");
}

} // namespace wifi_enroll
