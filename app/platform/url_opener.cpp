// URL checks, the launch through the registered opener, and the desktop opener's way of opening.
// Whether a scheme has a handler is the platform's: url_opener_windows.cpp, url_opener_xdg.cpp.
#include "url_opener.h"

#include "services.h"
#include "unhandled_errors.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

#include <cctype>
#include <memory>
#include <stdexcept>

namespace zel {

bool isValidUrlText(const QString& text)
{
    // A letter must come first, so "tel:1" passes and "1a:b" does not; compiled once and kept for
    // later calls.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    if (!scheme.match(text).hasMatch())
        return false;
    // Depth of open brackets: it may never drop below zero and must end at zero, so "a:][" fails
    // at its first bracket although the counts match.
    int brackets = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (c == QLatin1Char('%')) {
            // The length test comes first, so the two reads after it stay inside the text: "a:%4"
            // has size 4 and its percent sign at 2, and 2 + 2 >= 4 rejects it.
            if (i + 2 >= text.size() || !isxdigit(text.at(i + 1).toLatin1())
                || !isxdigit(text.at(i + 2).toLatin1()))
                return false;
        } else if (c == QLatin1Char('[')) {
            ++brackets;
        } else if (c == QLatin1Char(']')) {
            if (--brackets < 0)
                return false;
        }
    }
    return brackets == 0;
}

QFuture<void> launchUrl(const QString& url)
{
    std::shared_ptr<UrlOpener> opener;
    try {
        opener = services::urlOpener();
    } catch (...) {
        // A failed lookup comes back as a failed future, so callers meet errors in one way only.
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // The continuation holds the opener, which keeps it alive until the answer is in; unwrap()
    // turns the nested future into one that ends when opening ends.
    return opener->canOpen(url)
        .then(longLivedContext(),
              [opener, url](bool canOpen) {
                  if (!canOpen)
                      throw std::runtime_error(("Could not launch " + url).toStdString());
                  // Drops only the bool: an exception from open() still fails the returned future.
                  return opener->open(url).then([](bool) {});
              })
        .unwrap();
}

QString urlScheme(const QString& url)
{
    // Without a colon indexOf gives -1, and left(-1) is the whole text.
    return url.left(url.indexOf(QLatin1Char(':'))).toLower();
}

QFuture<bool> DesktopUrlOpener::open(const QString& url)
{
    return QtFuture::makeReadyFuture(QDesktopServices::openUrl(QUrl(url)));
}

} // namespace zel
