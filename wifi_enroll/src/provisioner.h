// The face of the library: starts a worker thread that broadcasts a request with ESP-Touch and
// hands each new device answer to its listener on the UI thread.
#pragma once

#include "broadcast_target.h"
#include "clock.h"
#include "protocols/esptouch.h"
#include "provisioning_request.h"
#include "provisioning_response.h"
#include "response_stream.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace wifi_enroll {

class EspWorkerEvent;
class StartAttempt;

class Provisioner final : public QObject
{
    Q_OBJECT
public:
    // The clock paces the broadcast; tests hand in one they can set.
    static std::unique_ptr<Provisioner>
    espTouch(std::shared_ptr<const Clock> clock = systemClock());
    // Ends a running worker without waiting for it, like stop() but silently.
    ~Provisioner() override;

    // One listener only. Errors without a handler go to the unhandled-error reporter and end
    // the subscription.
    Subscription listen(std::function<void(const ProvisioningResponse&)> onData);
    // With an error handler, errors go to it instead; the subscription still ends at the first.
    Subscription listen(std::function<void(const ProvisioningResponse&)> onData,
                        std::function<void(const std::exception&)> onError);
    // Completes when the worker broadcasts; fails with a ProvisioningException when it cannot.
    QFuture<void> start(const ProvisioningRequest& request);
    // The same, with the datagrams sent to the target's address and, when it names one, through
    // its interface; the worker logs the target and its reason at debug. A target that is not
    // an IPv4 address or has a negative index fails the start with a ProvisioningException.
    QFuture<void> start(const ProvisioningRequest& request, const BroadcastTarget& target);
    // Closes the stream and ends the worker at once; after it no datagram leaves.
    void stop();
    bool running() const { return m_worker.has_value(); }

private:
    explicit Provisioner(std::shared_ptr<const Clock> clock);
    void handleEvent(StartAttempt& attempt, const EspWorkerEvent& event);
    void endWorker();

    EspTouch m_protocol;
    std::optional<QPointer<QThread>> m_worker;
    ResponseStream* m_responseStream;
};

} // namespace wifi_enroll
