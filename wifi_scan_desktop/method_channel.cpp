// The method channel's registry and the native calls it starts.
#include "method_channel.h"

#include <exception>
#include <memory>
#include <utility>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>

#include "native/platform_scanner.h"
#include "scan_exceptions.h"
#include "wifi_scan_desktop_channel.h"

namespace wifi_scan_desktop {

namespace {

// Handlers may be registered from any thread, so the table is locked.
struct Registry
{
    QMutex mutex;
    QHash<QString, MethodHandler> handlers;
};

Registry& registry()
{
    // Made on first use and never deleted, so worker threads that outlast the static objects at
    // exit can still use it. The initialisation of a local static is thread-safe.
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
    // Returns a copy, so the handler runs without the lock and can be replaced meanwhile without
    // affecting a call under way. An unknown channel gives an empty handler.
    return table.handlers.value(channel);
}

// One call of native code. It holds the caller's promise and copies of everything it reads,
// so the caller may go away while the native code still runs; and it completes the promise
// whatever happens, also when it is destroyed without having run.
class NativeCall final : public QRunnable
{
public:
    NativeCall(QPromise<QVariant> promise, MethodHandler handler, QString method,
               QVariantList arguments)
        : m_promise(std::move(promise)), m_handler(std::move(handler)), m_method(std::move(method)),
          m_arguments(std::move(arguments))
    {}

    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

    ~NativeCall() override
    {
        // After run() the promise is already finished. Otherwise it must fail here, or QPromise
        // would cancel the future and the caller would get no ChannelException.
        if (m_ran)
            return;
        m_promise.setException(std::make_exception_ptr(
            ChannelException(QStringLiteral("not_started"),
                             QStringLiteral("The native code could not be started"))));
        m_promise.finish();
    }

    void run() override
    {
        // Set before the handler is called, so the destructor stays out of it even when the
        // handler throws.
        m_ran = true;
        try {
            m_promise.addResult(m_handler(m_method, m_arguments));
        } catch (const ChannelException&) {
            // Passed on unchanged so the handler's own error code survives; other exceptions are
            // wrapped under the code "error". None may leave run(), or finish() would be skipped.
            m_promise.setException(std::current_exception());
        } catch (const std::exception& error) {
            m_promise.setException(std::make_exception_ptr(
                ChannelException(QStringLiteral("error"), QString::fromUtf8(error.what()))));
        } catch (...) {
            m_promise.setException(std::make_exception_ptr(ChannelException(
                QStringLiteral("error"), QStringLiteral("The native code failed"))));
        }
        m_promise.finish();
    }

private:
    QPromise<QVariant> m_promise;
    MethodHandler m_handler;
    QString m_method;
    QVariantList m_arguments;
    bool m_ran = false;
};

} // namespace

// Keeps only the pool's address, so the pool must outlive the channel's calls.
MethodChannel::MethodChannel(QString name, zel_common::WorkerPool& pool)
    : m_name(std::move(name)), m_pool(&pool)
{}

QFuture<QVariant> MethodChannel::invokeMethod(const QString& method,
                                              const QVariantList& arguments) const
{
    QPromise<QVariant> promise;
    // Taken before the promise is moved into the call below, after which it can no longer be asked
    // for its future.
    QFuture<QVariant> future = promise.future();
    promise.start();

    // Looked up at the time of the call: registering a handler later does not help a call that has
    // already failed.
    MethodHandler handler = handlerFor(m_name);
    if (!handler) {
        promise.setException(std::make_exception_ptr(MissingScannerException(m_name, method)));
        promise.finish();
        return future;
    }
    // The pool now owns the call. If it drops it without running it, the destructor completes the
    // future.
    m_pool->start(
        std::make_unique<NativeCall>(std::move(promise), std::move(handler), method, arguments));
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
