// The network source's blocking read, on the pool that the system-service calls share.
#include "network_check.h"

#include "services.h"
#include "unhandled_errors.h"

#include "worker_pool.h"

#include <QCoreApplication>
#include <QPromise>
#include <QRunnable>

namespace zel {

namespace {

using SnapshotPromise = std::shared_ptr<QPromise<pc_network::NetworkSnapshot>>;

// The promise completes on the UI thread, in a later turn of its event loop: a continuation then
// never runs inside the call that attached it (a quick source could otherwise finish first, and
// Qt would run the continuation at once, inside the screen's constructor), as the screens'
// other answers never do. A promise that is never finished (the task was destroyed unrun, or
// the application has gone) leaves the future cancelled.
class ReadTask final : public QRunnable
{
public:
    ReadTask(std::shared_ptr<pc_network::NetworkSource> source, SnapshotPromise promise)
        : m_source(std::move(source)), m_promise(std::move(promise))
    {}

    void run() override
    {
        pc_network::NetworkSnapshot snapshot;
        try {
            snapshot = m_source->read();
        } catch (...) {
            // A source that breaks its promise not to throw tells nothing: nothing is claimed.
        }
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [promise = std::move(m_promise), snapshot] {
                promise->addResult(snapshot);
                promise->finish();
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<pc_network::NetworkSource> m_source;
    SnapshotPromise m_promise;
};

} // namespace

QFuture<pc_network::NetworkSnapshot> readNetworkSnapshot()
{
    auto promise = std::make_shared<QPromise<pc_network::NetworkSnapshot>>();
    promise->start();
    QFuture<pc_network::NetworkSnapshot> future = promise->future();
    std::shared_ptr<pc_network::NetworkSource> source;
    try {
        source = services::networkSource();
    } catch (const std::exception& error) {
        // Only a help: without a source nothing is known, and the screens work as before. It
        // completes on a later turn all the same, as a read does.
        reportUnhandledException(error);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promise] {
                promise->addResult(pc_network::NetworkSnapshot{});
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    }
    zel_common::WorkerPool::shared().start(
        std::make_unique<ReadTask>(std::move(source), std::move(promise)));
    return future;
}

} // namespace zel
