// Opening URLs in the platform's default way, and asking first whether that is possible.
#pragma once

#include <QFuture>
#include <QString>

namespace zel {

// URLs travel as the exact text that was built: QUrl rewrites some of them ("http://0/"
// becomes "http://0.0.0.0/"), and the user must see in messages what the app really asked for.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual QFuture<bool> canOpen(const QString& url) = 0;
    virtual QFuture<bool> open(const QString& url) = 0;
};

// Whether a text reads as an absolute URL: a scheme, no control characters, well-formed
// percent escapes and brackets. Characters that are merely unusual (blanks, non-ASCII) pass,
// as the text is handed on exactly as built.
bool isValidUrlText(const QString& text);

// The URL's scheme in lower case: the text before its first colon.
QString urlScheme(const QString& url);

// Asks the registered opener whether it can open the URL and then opens it, ignoring the
// opener's answer. Fails with "Could not launch <url>" when it cannot; nothing opens then.
QFuture<void> launchUrl(const QString& url);

// The desktop's opener: asks the platform for a handler of the URL's scheme (the shell's URL
// associations on Windows, xdg-utils elsewhere) and opens through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener
{
public:
    QFuture<bool> canOpen(const QString& url) override;
    QFuture<bool> open(const QString& url) override;
};

} // namespace zel
