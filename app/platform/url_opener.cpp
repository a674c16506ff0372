// The desktop URL opener. Linux asks xdg-utils, Windows the shell's URL associations.
#include "url_opener.h"

#include "services.h"
#include "unhandled_errors.h"

#include <QDesktopServices>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shlwapi.h>
#else
#include <QProcess>
#include <QStandardPaths>
#endif

#include <cctype>
#include <memory>
#include <stdexcept>

namespace zel {

bool isValidUrlText(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    if (!scheme.match(text).hasMatch())
        return false;
    int brackets = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (c == QLatin1Char('%')) {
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
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return opener->canOpen(url)
        .then(longLivedContext(),
              [opener, url](bool canOpen) {
                  if (!canOpen)
                      throw std::runtime_error(("Could not launch " + url).toStdString());
                  return opener->open(url).then([](bool) {});
              })
        .unwrap();
}

namespace {

QString schemeOf(const QString& url)
{
    return url.left(url.indexOf(QLatin1Char(':'))).toLower();
}

} // namespace

#ifdef Q_OS_WIN

QFuture<bool> DesktopUrlOpener::canOpen(const QString& url)
{
    const std::wstring scheme = schemeOf(url).toStdWString();
    wchar_t command[2048];
    DWORD size = static_cast<DWORD>(std::size(command));
    const HRESULT result =
        AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_COMMAND, scheme.c_str(), L"open", command, &size);
    return QtFuture::makeReadyFuture(SUCCEEDED(result) && size > 1);
}

#else

QFuture<bool> DesktopUrlOpener::canOpen(const QString& url)
{
    const QString scheme = schemeOf(url);
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool hasXdgOpen = !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return QtFuture::makeReadyFuture(web && hasXdgOpen);

    // The query can take a moment on a busy desktop, so it runs without blocking the UI.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto* process = new QProcess(longLivedContext());
    QObject::connect(process, &QProcess::finished, process,
                     [process, promise, web, hasXdgOpen](int exitCode, QProcess::ExitStatus status) {
                         const bool handlerFound = status == QProcess::NormalExit && exitCode == 0
                             && !process->readAllStandardOutput().trimmed().isEmpty();
                         promise->addResult(handlerFound || (web && hasXdgOpen));
                         promise->finish();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, promise, web, hasXdgOpen](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         promise->addResult(web && hasXdgOpen);
                         promise->finish();
                         process->deleteLater();
                     });
    process->start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                             QStringLiteral("x-scheme-handler/") + scheme});
    return promise->future();
}

#endif

QFuture<bool> DesktopUrlOpener::open(const QString& url)
{
    return QtFuture::makeReadyFuture(QDesktopServices::openUrl(QUrl(url)));
}

} // namespace zel
