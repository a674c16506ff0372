// A single-subscriber stream of responses and errors with asynchronous, ordered delivery on the
// thread that owns it, like the provisioner's result channel needs.
#pragma once

#include "provisioning_response.h"

#include <QObject>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

namespace wifi_enroll {

class ResponseStream;

// Ends a subscription; copies refer to the same subscription. Use on the stream's thread.
class Subscription
{
public:
    Subscription() = default;
    void cancel();
    bool isActive() const;

private:
    friend class ResponseStream;
    explicit Subscription(std::weak_ptr<bool> active) : m_active(std::move(active)) {}
    std::weak_ptr<bool> m_active;
};

class ResponseStream final : public QObject
{
    Q_OBJECT
public:
    using DataHandler = std::function<void(const ProvisioningResponse&)>;
    using ErrorHandler = std::function<void(const std::exception&)>;
    using DoneHandler = std::function<void()>;

    explicit ResponseStream(QObject* parent = nullptr);

    // One listener only: a second call throws std::logic_error. Events added before it are
    // held and delivered after it, each on a later turn of the event loop. An error without
    // onError goes to the unhandled-error reporter; with cancelOnError it ends the subscription.
    Subscription listen(DataHandler onData, ErrorHandler onError = {}, DoneHandler onDone = {},
                        bool cancelOnError = true);

    void add(const ProvisioningResponse& response);
    void addError(std::exception_ptr error);
    // Further adds are refused; the listener gets onDone after the events already added.
    void close();
    bool isClosed() const { return m_closed; }

private:
    struct Done
    {};
    using Event = std::variant<ProvisioningResponse, std::exception_ptr, Done>;

    void scheduleDelivery();
    void deliverOne();

    std::deque<Event> m_pending;
    DataHandler m_onData;
    ErrorHandler m_onError;
    DoneHandler m_onDone;
    bool m_cancelOnError = true;
    bool m_listened = false;
    bool m_closed = false;
    bool m_deliveryScheduled = false;
    std::shared_ptr<bool> m_active;
};

} // namespace wifi_enroll
