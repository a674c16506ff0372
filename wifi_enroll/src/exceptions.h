// The provisioning library's error classes and the place where errors that nobody handles end up.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace wifi_enroll {

class WifiEnrollException : public std::exception
{
public:
    const QString& message() const noexcept { return m_message; }
    // The text form is the message alone: every line that shows an error already says what
    // kind of failure it reports.
    QString toString() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    explicit WifiEnrollException(QString message)
        : m_message(std::move(message)), m_what(m_message.toStdString())
    {}

private:
    QString m_message;
    std::string m_what;
};

class ProvisioningException : public WifiEnrollException
{
public:
    explicit ProvisioningException(QString message) : WifiEnrollException(std::move(message)) {}
};

class InvalidProvisioningResponseDataException : public ProvisioningException
{
public:
    explicit InvalidProvisioningResponseDataException(QString message)
        : ProvisioningException(std::move(message))
    {}
};

class ProvisioningResponseAlreadyReceivedError : public ProvisioningException
{
public:
    explicit ProvisioningResponseAlreadyReceivedError(QString message)
        : ProvisioningException(std::move(message))
    {}
};

// Errors that reach a response stream without an error handler go here, on the UI thread.
// The default prints one line to stderr.
using UnhandledErrorHandler = std::function<void(const std::exception&)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandledError(const std::exception& error);

// The text of any error as the library writes it into log lines and worker messages.
QString errorText(const std::exception& error);

} // namespace wifi_enroll
