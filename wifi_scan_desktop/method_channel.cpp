// The method channel's registry and its worker threads.
#include "method_channel.h"

#include <exception>
#include <utility>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QThread>

#include "native/platform_scanner.h"
#include "scan_exceptions.h"
#include "wifi_scan_desktop_channel.h"

namespace wifi_scan_desktop {

namespace {

// Handlers may be registered from any thread, so the table is locked.
struct Registry {
    QMutex mutex;
    QHash<QString, MethodHandler> handlers;
};

Registry& registry()
{
    static Registry* const instance = [] {
        auto* made = new Registry;
        if (MethodHandler scanner = platformScannerHandler())
            made->handlers.insert(QString::fromLatin1(scanChannelName), std::move(scanner));
        return made;
    }();
    return *instance;
}

MethodHandler handlerFor(const QString& channel)
{
    Registry& table = registry();
    const QMutexLocker lock(&table.mutex);
    return table.handlers.value(channel);
}

} // namespace

MethodChannel::MethodChannel(QString name) : channelName(std::move(name))
{
}

QFuture<QVariant> MethodChannel::invokeMethod(const QString& method,
                                              const QVariantList& arguments) const
{
    QPromise<QVariant> promise;
    QFuture<QVariant> future = promise.future();
    promise.start();

    MethodHandler handler = handlerFor(channelName);
    if (!handler) {
        promise.setException(std::make_exception_ptr(MissingScannerException(channelName, method)));
        promise.finish();
        return future;
    }

    // The worker owns the promise and copies of everything it reads; nothing of the caller's
    // thread is shared, so the caller may go away while the native code still runs.
    QThread* worker = QThread::create(
        [promise = std::move(promise), handler = std::move(handler), method, arguments]() mutable {
            try {
                promise.addResult(handler(method, arguments));
            } catch (const ChannelException&) {
                promise.setException(std::current_exception());
            } catch (const std::exception& error) {
                promise.setException(std::make_exception_ptr(
                    ChannelException(QStringLiteral("error"), QString::fromUtf8(error.what()))));
            } catch (...) {
                promise.setException(std::make_exception_ptr(ChannelException(
                    QStringLiteral("error"), QStringLiteral("The native code failed"))));
            }
            promise.finish();
        });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}

void MethodChannel::setMethodCallHandler(const QString& channel, MethodHandler handler)
{
    Registry& table = registry();
    const QMutexLocker lock(&table.mutex);
    if (handler)
        table.handlers.insert(channel, std::move(handler));
    else
        table.handlers.remove(channel);
}

} // namespace wifi_scan_desktop
