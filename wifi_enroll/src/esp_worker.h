// The worker of a provisioning run and the messages it exchanges with the UI thread: one job in,
// events out, each copied whole through a queued connection.
#pragma once

#include "broadcast_target.h"
#include "clock.h"
#include "datagram_socket.h"
#include "exceptions.h"
#include "log_rate_limiter.h"
#include "logger.h"
#include "protocols/esptouch.h"
#include "provisioning_request.h"
#include "provisioning_response.h"
#include "thread_hand_off.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>
#include <variant>

class QTimer;

namespace wifi_enroll {

// The job: everything the worker needs, copied. The protocol comes uninstalled, so that every run
// starts with empty lists. Every read goes through an accessor, which takes the hand-off first.
class EspWorker
{
public:
    EspWorker(ProvisioningRequest request, Logger logger, EspTouch protocol,
              BroadcastTarget target = {})
        : m_request(std::move(request)), m_logger(std::move(logger)),
          m_protocol(std::move(protocol)), m_target(std::move(target))
    {}

    const ProvisioningRequest& request() const
    {
        m_handOff.received();
        return m_request;
    }
    const Logger& logger() const
    {
        m_handOff.received();
        return m_logger;
    }
    const EspTouch& protocol() const
    {
        m_handOff.received();
        return m_protocol;
    }
    const BroadcastTarget& target() const
    {
        m_handOff.received();
        return m_target;
    }

private:
    ProvisioningRequest m_request;
    Logger m_logger;
    EspTouch m_protocol;
    BroadcastTarget m_target;
    HandOffMark m_handOff; // last, see HandOffMark
};

enum class EspWorkerEventType { init, exception, started, response };

// What the worker reports. Made only by the four named constructors, so that the type and the
// payload always agree.
class EspWorkerEvent
{
public:
    // The worker is up and waits for its job.
    static EspWorkerEvent init() { return {EspWorkerEventType::init, std::monostate{}}; }
    static EspWorkerEvent exception(const QString& message)
    {
        return {EspWorkerEventType::exception, ProvisioningException(message)};
    }
    static EspWorkerEvent started() { return {EspWorkerEventType::started, std::monostate{}}; }
    static EspWorkerEvent result(const ProvisioningResponse& response)
    {
        return {EspWorkerEventType::response, response};
    }

    EspWorkerEventType type() const
    {
        m_handOff.received();
        return m_type;
    }
    // Only for an event of type exception.
    const ProvisioningException& error() const
    {
        m_handOff.received();
        return std::get<ProvisioningException>(m_payload);
    }
    // Only for an event of type response.
    const ProvisioningResponse& response() const
    {
        m_handOff.received();
        return std::get<ProvisioningResponse>(m_payload);
    }

private:
    using Payload = std::variant<std::monostate, ProvisioningException, ProvisioningResponse>;

    // The payload is made in place from its alternative: moving a whole variant here trips GCC
    // 12's -Wmaybe-uninitialized in sanitizer builds.
    template <typename Alternative>
    EspWorkerEvent(EspWorkerEventType type, Alternative&& payload)
        : m_type(type), m_payload(std::forward<Alternative>(payload))
    {}

    EspWorkerEventType m_type;
    Payload m_payload;
    HandOffMark m_handOff; // last, see HandOffMark
};

// Everything that belongs to the worker thread: made on the UI thread, moved to the worker thread
// before it starts, and deleted there when it finishes. Its socket and timer are made in the
// thread. It reports only through eventPosted, which the UI side receives queued.
class EspWorkerIsolate final : public QObject
{
    Q_OBJECT
public:
    EspWorkerIsolate() = default;
    // Runs on the worker thread as it ends: a flood that lasts until stop still gets its count.
    ~EspWorkerIsolate() override;

    // The thread's entry: reports init, to which the UI side answers with the job.
    void provisioningIsolate();
    // The start sequence, for the one job a worker gets.
    void startProvisioning(const wifi_enroll::EspWorker& job);

signals:
    void eventPosted(const wifi_enroll::EspWorkerEvent& event);

private:
    void tick();
    void handleDatagram(const QByteArray& payload);
    void reportInvalidResponse(const QByteArray& payload);
    void reportInvalidResponsesLeftOut(std::int64_t count);
    void handleSocketError(const QString& error);

    std::optional<EspTouch> m_protocol;
    std::optional<Logger> m_logger;
    std::shared_ptr<UdpDatagramSocket> m_socket;
    QTimer* m_timer = nullptr;
    LogRateLimiter m_invalidResponses{systemClock()};
};

// A worker isolate on a thread of its own, wired the one way everything that runs a worker wires
// it: the thread, named "wifi_enroll worker", enters the isolate when it starts and deletes it
// when it finishes; `jobPosted` of `jobSender` hands the isolate its job; each event the isolate
// posts reaches `onEvent` on `eventContext`'s thread, queued. Nothing is started or owned here:
// the caller starts the thread, and deletes both if it does not run.
struct WorkerThread
{
    QThread* thread = nullptr;
    EspWorkerIsolate* isolate = nullptr;
};

template <typename JobSender, typename OnEvent>
WorkerThread newWorkerThread(const JobSender* jobSender,
                             void (JobSender::*jobPosted)(const wifi_enroll::EspWorker&),
                             const QObject* eventContext, OnEvent onEvent)
{
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("wifi_enroll worker"));
    auto* isolate = new EspWorkerIsolate;
    isolate->moveToThread(thread);
    QObject::connect(thread, &QThread::started, isolate, &EspWorkerIsolate::provisioningIsolate);
    QObject::connect(thread, &QThread::finished, isolate, &QObject::deleteLater);
    QObject::connect(jobSender, jobPosted, isolate, &EspWorkerIsolate::startProvisioning);
    QObject::connect(isolate, &EspWorkerIsolate::eventPosted, eventContext, std::move(onEvent));
    return {thread, isolate};
}

} // namespace wifi_enroll
