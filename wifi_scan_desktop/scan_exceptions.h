// The failures of a network scan. Each one reaches the caller as the failure of the scan's
// QFuture; what() is the text that the caller prints.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include <QString>

namespace wifi_scan_desktop {

class ScanException : public std::exception
{
public:
    explicit ScanException(QString message);

    QString message() const { return m_message; }
    const char* what() const noexcept override { return m_printed.c_str(); }

protected:
    ScanException(QString message, const QString& printedForm);

private:
    QString m_message;
    std::string m_printed;
};

// The scanner answered without a value. Printed as "Exception: " and the message.
class GeneralException : public ScanException
{
public:
    explicit GeneralException(const QString& message);
};

// A value of the answer has the wrong kind (not a text, not an array, not an object).
class TypeError : public ScanException
{
public:
    explicit TypeError(const QString& message);
};

// The answer is not valid JSON; the offset says where, in the printed form.
class FormatException : public ScanException
{
public:
    FormatException(const QString& message, std::int64_t offset);
};

// The native scanner answered with an error, or there is no scanner behind the channel. The
// code, part of the printed form, says which.
class ChannelException : public ScanException
{
public:
    ChannelException(const QString& code, const QString& message);
};

class MissingScannerException : public ChannelException
{
public:
    MissingScannerException(const QString& channel, const QString& method);
};

} // namespace wifi_scan_desktop
