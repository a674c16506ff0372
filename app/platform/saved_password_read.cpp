// The saved-password lookup's blocking call, on the pool that the system-service calls share.
// The answer is a secret: it is handed to the continuation and to nothing else (no log line,
// no error text carries it).
#include "saved_password_read.h"

#include "services.h"

#include "worker_pool.h"

#include <QCoreApplication>
#include <QPromise>
#include <QRunnable>

#include <memory>

namespace zel {

namespace {

using PasswordPromise = std::shared_ptr<QPromise<std::optional<QString>>>;

// Completes on the UI thread in a later turn of its event loop, as the network read does.
void completeLater(PasswordPromise promise, std::optional<QString> password)
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [promise = std::move(promise), password = std::move(password)] {
            promise->addResult(password);
            promise->finish();
        },
        Qt::QueuedConnection);
}

class LookupTask final : public QRunnable
{
public:
    LookupTask(std::shared_ptr<pc_network::SavedPasswordLookup> lookup, QByteArray ssid,
               PasswordPromise promise)
        : m_lookup(std::move(lookup)), m_ssid(std::move(ssid)), m_promise(std::move(promise))
    {}

    void run() override
    {
        std::optional<QString> password;
        try {
            password = m_lookup->passwordFor(m_ssid);
        } catch (...) {
            // A lookup that breaks its promise not to throw found nothing; its error text is
            // not printed, as it could quote what it read.
        }
        completeLater(std::move(m_promise), std::move(password));
    }

private:
    std::shared_ptr<pc_network::SavedPasswordLookup> m_lookup;
    QByteArray m_ssid;
    PasswordPromise m_promise;
};

} // namespace

QFuture<std::optional<QString>> readSavedPassword(const QByteArray& ssid)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> future = promise->future();
    std::shared_ptr<pc_network::SavedPasswordLookup> lookup;
    try {
        lookup = services::savedPasswordLookup();
    } catch (...) {
        completeLater(std::move(promise), std::nullopt);
        return future;
    }
    zel_common::WorkerPool::shared().start(
        std::make_unique<LookupTask>(std::move(lookup), ssid, std::move(promise)));
    return future;
}

} // namespace zel
