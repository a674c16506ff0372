// The provisioner on the UI thread. Its worker shares no memory with it: the provisioner posts
// the worker one job, the worker posts back events, each message copied whole.
#include "provisioner.h"

#include "esp_worker.h"
#include "exceptions.h"
#include "logger.h"
#include "worker_threads.h"

#include <QPromise>
#include <QThread>

namespace wifi_enroll {

// The UI side of one start: its start completion, and the job until the worker asks for it. It
// listens until its worker's thread has finished, so that what the worker posted before it ended
// is still handled, and goes then, or with the provisioner.
class StartAttempt final : public QObject
{
    Q_OBJECT
public:
    StartAttempt(EspWorker job, QObject* parent) : QObject(parent), m_job(std::move(job))
    {
        m_promise.start();
    }

    QFuture<void> future() { return m_promise.future(); }

    // The job, with the request's password, is not kept once the worker has it.
    void postJob()
    {
        if (!m_job)
            return;
        emit jobPosted(*m_job);
        m_job.reset();
    }

    bool isPending() const { return m_pending; }

    // The caller's continuations run inside these and may delete the provisioner, and this with
    // it: the promise is taken out first, and nothing of this is touched after.
    void fail(const std::exception_ptr& error)
    {
        m_pending = false;
        QPromise<void> promise = std::move(m_promise);
        promise.setException(error);
        promise.finish();
    }

    void complete()
    {
        m_pending = false;
        QPromise<void> promise = std::move(m_promise);
        promise.finish();
    }

signals:
    void jobPosted(const wifi_enroll::EspWorker& job);

private:
    QPromise<void> m_promise;
    bool m_pending = true;
    std::optional<EspWorker> m_job;
};

std::unique_ptr<Provisioner> Provisioner::espTouch(std::shared_ptr<const Clock> clock)
{
    return std::unique_ptr<Provisioner>(new Provisioner(std::move(clock)));
}

Provisioner::Provisioner(std::shared_ptr<const Clock> clock)
    : m_protocol(std::move(clock)), m_responseStream(new ResponseStream(this))
{}

// The attempts, children of this, go with it, and with them every event still on its way.
Provisioner::~Provisioner()
{
    endWorker();
}

Subscription Provisioner::listen(std::function<void(const ProvisioningResponse&)> onData)
{
    return m_responseStream->listen(std::move(onData));
}

Subscription Provisioner::listen(std::function<void(const ProvisioningResponse&)> onData,
                                 std::function<void(const std::exception&)> onError)
{
    return m_responseStream->listen(std::move(onData), std::move(onError));
}

namespace {

QFuture<void> refusedStart(const QString& message)
{
    QPromise<void> refused;
    refused.start();
    refused.setException(std::make_exception_ptr(ProvisioningException(message)));
    refused.finish();
    return refused.future();
}

} // namespace

QFuture<void> Provisioner::start(const ProvisioningRequest& request)
{
    return start(request, BroadcastTarget{});
}

QFuture<void> Provisioner::start(const ProvisioningRequest& request, const BroadcastTarget& target)
{
    // Fixed text, misspelling included: callers match it; do not correct it.
    if (running())
        return refusedStart(QStringLiteral("Provisioning already runing"));
    // The worker's socket is bound to 0.0.0.0: nothing else could leave through it.
    if (target.address.protocol() != QAbstractSocket::IPv4Protocol || target.interfaceIndex < 0) {
        // One pass: a scoped IPv6 address carries an adapter name, which may hold "%1".
        return refusedStart(
            QStringLiteral("Invalid broadcast target %1, interface index %2")
                .arg(target.address.toString(), QString::number(target.interfaceIndex)));
    }

    auto* attempt = new StartAttempt(EspWorker(request, libraryLogger(), m_protocol, target), this);
    const QFuture<void> future = attempt->future();

    const auto [thread, worker] = newWorkerThread(
        attempt, &StartAttempt::jobPosted, attempt,
        [this, attempt](const EspWorkerEvent& event) { handleEvent(*attempt, event); });
    connect(thread, &QThread::finished, attempt, &QObject::deleteLater);
    adoptWorkerThread(thread);

    thread->start();
    if (!thread->isRunning()) {
        delete worker;
        delete thread;
        // A continuation of the failure may delete this provisioner, and the attempt with it.
        const QPointer<StartAttempt> failed(attempt);
        attempt->fail(std::make_exception_ptr(
            ProvisioningException(QStringLiteral("Worker thread could not be started"))));
        delete failed.data();
        return future;
    }
    m_worker = QPointer<QThread>(thread);
    return future;
}

void Provisioner::handleEvent(StartAttempt& attempt, const EspWorkerEvent& event)
{
    const Logger& logger = libraryLogger();
    switch (event.type()) {
    case EspWorkerEventType::init: attempt.postJob(); break;
    case EspWorkerEventType::exception: {
        const ProvisioningException& error = event.error();
        logger.error(error.toString());
        if (attempt.isPending()) {
            attempt.fail(std::make_exception_ptr(error));
            break;
        }
        if (!m_responseStream->isClosed())
            m_responseStream->addError(std::make_exception_ptr(error));
        stop();
        break;
    }
    case EspWorkerEventType::started:
        // Fixed text: log readers match it.
        logger.info(QStringLiteral("Provisioning started"));
        if (attempt.isPending())
            attempt.complete();
        break;
    case EspWorkerEventType::response: {
        const ProvisioningResponse& response = event.response();
        // Fixed text, unclosed parenthesis included: log readers match it; do not correct it.
        logger.info(QStringLiteral("Received response (") + response.toString());
        if (!m_responseStream->isClosed())
            m_responseStream->add(response);
        break;
    }
    }
}

void Provisioner::stop()
{
    if (!m_responseStream->isClosed())
        m_responseStream->close();
    if (m_worker) {
        // Fixed text: log readers match it; do not correct it.
        libraryLogger().debug(QStringLiteral("Destroying isolate"));
        endWorker();
    }
    // Fixed text: log readers match it.
    libraryLogger().info(QStringLiteral("Provisioning stopped"));
}

void Provisioner::endWorker()
{
    if (!m_worker)
        return;
    // No handshake and no wait: the worker checks the interruption before every send, and the
    // thread and its objects are deleted once its event loop has ended.
    if (QThread* thread = m_worker->data()) {
        thread->requestInterruption();
        thread->quit();
    }
    m_worker.reset();
}

} // namespace wifi_enroll

#include "provisioner.moc"
