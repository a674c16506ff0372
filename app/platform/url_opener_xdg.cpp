// Whether the desktop can open a URL, asked of xdg-utils (Linux and other freedesktop.org systems).
#include "url_opener.h"

#include "unhandled_errors.h"

#include <QProcess>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

namespace zel {

QFuture<bool> DesktopUrlOpener::canOpen(const QString& url)
{
    const QString scheme = urlScheme(url);
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool hasXdgOpen = !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // With no xdg-mime to ask, web addresses are taken to open wherever xdg-open exists, and other
    // schemes are refused.
    if (xdgMime.isEmpty())
        return QtFuture::makeReadyFuture(web && hasXdgOpen);

    // The query can take a moment on a busy desktop, so it runs without blocking the UI.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Owned by the application object, so the query does not depend on the caller's lifetime.
    auto* process = new QProcess(longLivedContext());
    QObject::connect(
        process, &QProcess::finished, process,
        [process, promise, web, hasXdgOpen](int exitCode, QProcess::ExitStatus status) {
            // A normal exit with blank output still means that no handler is set; web schemes then
            // fall back on xdg-open.
            const bool handlerFound = status == QProcess::NormalExit && exitCode == 0
                                      && !process->readAllStandardOutput().trimmed().isEmpty();
            promise->addResult(handlerFound || (web && hasXdgOpen));
            promise->finish();
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, promise, web, hasXdgOpen](QProcess::ProcessError error) {
                         // A program that never started emits no finished(), so the answer must be
                         // given here. After a crash finished() does follow, and answering here as
                         // well would complete the promise twice.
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

} // namespace zel
