// The provisioner on the UI thread and its worker thread. The two share no memory: the UI thread
// posts the worker one job, the worker posts back events, each message copied whole.
#include "provisioner.h"

#include "exceptions.h"
#include "log_rate_limiter.h"
#include "logger.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <variant>

#if defined(__SANITIZE_THREAD__)
#define WIFI_ENROLL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WIFI_ENROLL_TSAN 1
#endif
#endif

#ifdef WIFI_ENROLL_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace wifi_enroll {

namespace {

// Qt's event queue synchronises through locks that ThreadSanitizer cannot see in an
// uninstrumented Qt. Every message between the threads goes through Inbox::Handle::post, and
// these two calls tell the sanitizer that the post happens before the delivery.
[[maybe_unused]] char handOffChannel;

void announcePost()
{
#ifdef WIFI_ENROLL_TSAN
    __tsan_release(&handOffChannel);
#endif
}

void announceDelivery()
{
#ifdef WIFI_ENROLL_TSAN
    __tsan_acquire(&handOffChannel);
#endif
}

// The last member of a posted call: its construction inside Qt's call object, after everything
// else of that object has been written, marks the hand-off.
struct HandOffMark {
    HandOffMark() { announcePost(); }
    HandOffMark(const HandOffMark&) { announcePost(); }
    HandOffMark(HandOffMark&&) noexcept { announcePost(); }
    HandOffMark& operator=(const HandOffMark&) = default;
    HandOffMark& operator=(HandOffMark&&) = default;
};

// The receiving end of a message channel, living on the thread that handles its messages. Its
// handles may be copied to any thread; a post after the inbox is gone is dropped.
template <typename Message>
class Inbox {
public:
    using Handler = std::function<void(const Message&)>;

private:
    // Declared ahead of Handle, which names it in its own declarations.
    struct Channel {
        std::mutex mutex;
        QObject* receiver = nullptr;
        Handler handler;
    };

    struct Delivery {
        std::shared_ptr<Channel> channel;
        Message message;
        HandOffMark mark; // last, see HandOffMark

        void operator()() const
        {
            announceDelivery();
            channel->handler(message);
        }
    };

public:
    class Handle {
    public:
        void post(const Message& message) const
        {
            std::lock_guard lock(m_channel->mutex);
            if (!m_channel->receiver)
                return;
            QMetaObject::invokeMethod(m_channel->receiver, Delivery{m_channel, message, {}},
                                      Qt::QueuedConnection);
        }

    private:
        friend class Inbox;
        explicit Handle(std::shared_ptr<typename Inbox::Channel> channel) : m_channel(std::move(channel)) {}
        std::shared_ptr<typename Inbox::Channel> m_channel;
    };

    // Make and destroy on the receiving thread.
    explicit Inbox(Handler handler) : m_receiver(std::make_unique<QObject>())
    {
        m_channel->receiver = m_receiver.get();
        m_channel->handler = std::move(handler);
    }

    ~Inbox()
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->receiver = nullptr;
        // Destroying the receiver drops whatever was posted to it and not yet delivered.
        m_receiver.reset();
    }

    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    Handle handle() const { return Handle(m_channel); }

private:
    std::shared_ptr<Channel> m_channel = std::make_shared<Channel>();
    std::unique_ptr<QObject> m_receiver;
};

// The job: everything the worker needs, copied.
struct EspWorker {
    ProvisioningRequest request;
    Logger logger;
    EspTouch protocol;
};

enum class EspWorkerEventType { init, exception, started, response };

struct EspWorkerEvent {
    using Payload = std::variant<std::monostate, Inbox<EspWorker>::Handle, ProvisioningException,
                                 ProvisioningResponse>;

    static EspWorkerEvent init(const Inbox<EspWorker>::Handle& handle)
    {
        return {EspWorkerEventType::init, handle};
    }
    static EspWorkerEvent exception(const QString& message)
    {
        return {EspWorkerEventType::exception, ProvisioningException(message)};
    }
    static EspWorkerEvent started() { return {EspWorkerEventType::started, std::monostate{}}; }
    static EspWorkerEvent result(const ProvisioningResponse& response)
    {
        return {EspWorkerEventType::response, response};
    }

    EspWorkerEventType type;
    Payload payload;
};

using UiHandle = Inbox<EspWorkerEvent>::Handle;

// Everything that belongs to the worker thread. Made on the UI thread with only the UI inbox
// handle, moved to the worker thread before it starts, and deleted there when it finishes.
class EspWorkerIsolate final : public QObject {
public:
    explicit EspWorkerIsolate(UiHandle ui) : m_ui(std::move(ui)) {}
    // Runs on the worker thread as it ends: a flood that lasts until stop still gets its count.
    ~EspWorkerIsolate() override
    {
        if (m_logger)
            reportInvalidResponsesLeftOut(m_invalidResponses.takeLeftOut());
    }

    // The thread's entry.
    void provisioningIsolate()
    {
        m_inbox = std::make_unique<Inbox<EspWorker>>(
            [this](const EspWorker& job) { startProvisioning(job); });
        m_ui.post(EspWorkerEvent::init(m_inbox->handle()));
    }

private:
    void startProvisioning(const EspWorker& job)
    {
        if (m_protocol)
            return; // one job per worker
        m_protocol.emplace(job.protocol);
        m_logger.emplace(job.logger);
        const Logger& logger = *m_logger;
        const ProvisioningRequest& request = job.request;

        logger.debug(m_protocol->toString() + QStringLiteral(" povisioning"));
        logger.debug(QStringLiteral("---------- Request ----------"));
        logger.debug(QStringLiteral("ssid ") + listText(request.ssid()));
        logger.debug(QStringLiteral("bssid ") + listText(request.bssid()));
        logger.debug(QStringLiteral("rData ")
                     + (request.reservedData() ? listText(*request.reservedData())
                                               : QStringLiteral("null")));
        logger.debug(QStringLiteral("-----------------------------"));

        const std::vector<int> ports = m_protocol->ports();
        if (ports.empty()) {
            m_ui.post(EspWorkerEvent::exception(QStringLiteral("Create UDP socket failed")));
            return;
        }
        const auto port = static_cast<std::uint16_t>(ports.front());
        try {
            logger.debug(QStringLiteral("Creating UDP socket on port ") + QString::number(port));
            m_socket = std::make_shared<UdpDatagramSocket>(this);
            m_socket->bind(port);
            m_socket->listen([this](const QByteArray& payload) { handleDatagram(payload); },
                             [this](const QString& error) { handleSocketError(error); });
            logger.debug(QStringLiteral("UDP socket on port ") + QString::number(port)
                         + QStringLiteral(" successfully created"));
        } catch (const std::exception& e) {
            m_ui.post(EspWorkerEvent::exception(QStringLiteral("UDP port bind failed: ") + errorText(e)));
            return;
        }

        // Nothing below should fail for a checked request; if it does, the start completion
        // must still learn of it rather than wait for ever.
        try {
            m_protocol->install(m_socket, request, logger);
            m_protocol->prepare();
            logger.verbose(QStringLiteral("blocks ") + listText(m_protocol->blocks()));
            m_timer = new QTimer(this);
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setInterval(5);
            connect(m_timer, &QTimer::timeout, this, &EspWorkerIsolate::tick);
            m_timer->start();
            m_ui.post(EspWorkerEvent::started());
        } catch (const std::exception& e) {
            m_ui.post(EspWorkerEvent::exception(errorText(e)));
        }
    }

    void tick()
    {
        try {
            m_protocol->loop();
        } catch (const std::exception& e) {
            // Every later tick would fail the same way.
            m_timer->stop();
            m_ui.post(EspWorkerEvent::exception(errorText(e)));
        }
    }

    void handleDatagram(const QByteArray& payload)
    {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                                  static_cast<std::size_t>(payload.size()));
        try {
            if (!m_protocol->mayBeResponse(bytes)) {
                reportInvalidResponse(payload);
                return;
            }
            const ProvisioningResponse response = m_protocol->receive(bytes);
            if (m_protocol->findResponse(response))
                return;
            m_protocol->addResponse(response);
            m_ui.post(EspWorkerEvent::result(response));
        } catch (const std::exception&) {
            reportInvalidResponse(payload);
        }
    }

    // Anyone on the network can send a stray datagram to this port; ending the run for it would
    // leave the user waiting for a controller that never hears the rest. They can send as many
    // as they like, too, so the console hears of them once a second, each in a short line.
    void reportInvalidResponse(const QByteArray& payload)
    {
        const std::optional<std::int64_t> leftOut = m_invalidResponses.admit();
        if (!leftOut)
            return;
        reportInvalidResponsesLeftOut(*leftOut);
        constexpr qsizetype shown = 16;
        m_logger->warning(QStringLiteral("Invalid response: ") + QString::number(payload.size())
                          + (payload.size() > shown ? QStringLiteral(" bytes, first %1: ").arg(shown)
                                                    : QStringLiteral(" bytes: "))
                          + QString::fromLatin1(payload.left(shown).toHex()));
    }

    void reportInvalidResponsesLeftOut(std::int64_t count)
    {
        if (count > 0)
            m_logger->warning(QStringLiteral("Invalid responses not logged: ") + QString::number(count));
    }

    void handleSocketError(const QString& error)
    {
        // Qt keeps no stack trace for socket errors, so the line carries the error alone.
        m_logger->error(QStringLiteral("Socket error"), error);
        m_ui.post(EspWorkerEvent::exception(QStringLiteral("Socket error: ") + error));
    }

    UiHandle m_ui;
    std::unique_ptr<Inbox<EspWorker>> m_inbox;
    std::optional<EspTouch> m_protocol;
    std::optional<Logger> m_logger;
    std::shared_ptr<UdpDatagramSocket> m_socket;
    QTimer* m_timer = nullptr;
    LogRateLimiter m_invalidResponses{systemClock()};
};

// Worker threads that have not finished yet. Only when the application quits does anything wait
// for them, so that no thread outlives the objects it uses.
QList<QPointer<QThread>>& liveWorkers()
{
    static QList<QPointer<QThread>> workers;
    return workers;
}

void endAndWaitForWorkers()
{
    for (const QPointer<QThread>& thread : std::as_const(liveWorkers())) {
        if (!thread)
            continue;
        thread->requestInterruption();
        thread->quit();
        thread->wait();
    }
}

void deleteWorkersAtExit()
{
    endAndWaitForWorkers();
    for (const QPointer<QThread>& thread : std::as_const(liveWorkers()))
        delete thread.data();
    liveWorkers().clear();
}

void registerWorker(QThread* thread)
{
    static const bool hooked = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         &endAndWaitForWorkers);
        qAddPostRoutine(deleteWorkersAtExit);
        return true;
    }();
    Q_UNUSED(hooked);
    liveWorkers().removeAll(QPointer<QThread>());
    liveWorkers().append(thread);
}

} // namespace

struct Provisioner::StartAttempt {
    QPromise<void> promise;
    bool pending = true;
    std::optional<EspWorker> job;
    std::unique_ptr<Inbox<EspWorkerEvent>> inbox;
};

std::unique_ptr<Provisioner> Provisioner::espTouch(std::shared_ptr<const Clock> clock)
{
    return std::unique_ptr<Provisioner>(new Provisioner(std::move(clock)));
}

Provisioner::Provisioner(std::shared_ptr<const Clock> clock)
    : m_protocol(std::move(clock)), m_responseStream(new ResponseStream(this))
{
}

Provisioner::~Provisioner()
{
    endWorker();
    // Dropping the inboxes drops every event still on its way from a worker.
    m_attempts.clear();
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

QFuture<void> Provisioner::start(const ProvisioningRequest& request)
{
    if (running()) {
        QPromise<void> refused;
        refused.start();
        refused.setException(std::make_exception_ptr(
            ProvisioningException(QStringLiteral("Provisioning already runing"))));
        refused.finish();
        return refused.future();
    }

    auto attempt = std::make_shared<StartAttempt>();
    attempt->promise.start();
    QFuture<void> future = attempt->promise.future();
    attempt->job = EspWorker{request, libraryLogger(), m_protocol};

    StartAttempt* self = attempt.get();
    auto fail = [self](const std::exception_ptr& error) {
        if (!self->pending)
            return false;
        self->pending = false;
        self->promise.setException(error);
        self->promise.finish();
        return true;
    };
    attempt->inbox = std::make_unique<Inbox<EspWorkerEvent>>([this, self, fail](const EspWorkerEvent& event) {
        const Logger& logger = libraryLogger();
        switch (event.type) {
        case EspWorkerEventType::init:
            std::get<Inbox<EspWorker>::Handle>(event.payload).post(*self->job);
            break;
        case EspWorkerEventType::exception: {
            const auto& error = std::get<ProvisioningException>(event.payload);
            logger.error(error.toString());
            if (fail(std::make_exception_ptr(error)))
                break;
            if (!m_responseStream->isClosed())
                m_responseStream->addError(std::make_exception_ptr(error));
            stop();
            break;
        }
        case EspWorkerEventType::started:
            logger.info(QStringLiteral("Provisioning started"));
            if (self->pending) {
                self->pending = false;
                self->promise.finish();
            }
            break;
        case EspWorkerEventType::response: {
            const auto& response = std::get<ProvisioningResponse>(event.payload);
            logger.info(QStringLiteral("Received response (") + response.toString());
            if (!m_responseStream->isClosed())
                m_responseStream->add(response);
            break;
        }
        }
    });
    m_attempts.push_back(attempt);

    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("wifi_enroll worker"));
    auto* isolate = new EspWorkerIsolate(attempt->inbox->handle());
    isolate->moveToThread(thread);
    connect(thread, &QThread::started, isolate, &EspWorkerIsolate::provisioningIsolate);
    connect(thread, &QThread::finished, isolate, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (!thread->isRunning()) {
        delete isolate;
        delete thread;
        fail(std::make_exception_ptr(
            ProvisioningException(QStringLiteral("Worker thread could not be started"))));
        return future;
    }
    registerWorker(thread);
    m_worker = QPointer<QThread>(thread);
    return future;
}

void Provisioner::stop()
{
    if (!m_responseStream->isClosed())
        m_responseStream->close();
    if (m_worker) {
        libraryLogger().debug(QStringLiteral("Destroying isolate"));
        endWorker();
    }
    libraryLogger().info(QStringLiteral("Provisioning stopped"));
}

void Provisioner::endWorker()
{
    if (!m_worker)
        return;
    // No handshake and no wait: the worker checks the interruption before every send, and its
    // thread and objects delete themselves once its event loop has ended.
    if (QThread* thread = m_worker->data()) {
        thread->requestInterruption();
        thread->quit();
    }
    m_worker.reset();
}

} // namespace wifi_enroll
