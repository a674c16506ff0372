// Provisioning sessions that answer, fail or stay silent as a test says, and remember what they
// were asked. Responses and errors arrive on a later turn of the event loop, as the library's
// do, and none after stop().
#pragma once

#include "platform/provisioning_session.h"
#include "provisioning_request.h"
#include "provisioning_response.h"

#include <QList>
#include <QPromise>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zel::testing {

class FakeProvisioning : public std::enable_shared_from_this<FakeProvisioning>
{
public:
    // What a session does when it starts: run quietly until answered, or fail its start.
    std::optional<QString> startFailure;

    QList<wifi_enroll::ProvisioningRequest> requests;
    QList<pc_network::BroadcastRoute> routes;
    int stops = 0;

    ProvisioningSessionFactory factory()
    {
        return [control = shared_from_this()]() -> std::unique_ptr<ProvisioningSession> {
            return std::make_unique<Session>(control);
        };
    }

    bool running() const { return m_current && m_current->running(); }

    // Delivers these responses to the running session, all in one later turn of the event loop.
    void respond(const QList<wifi_enroll::ProvisioningResponse>& responses)
    {
        deliverLater([responses](Session& session) {
            for (const auto& response : responses) {
                if (session.running() && session.onResponse)
                    session.onResponse(response);
            }
        });
    }

    // An error on the running session's stream, which ends it as the library's does.
    void failStream(const QString& message)
    {
        deliverLater([message](Session& session) {
            if (!session.running())
                return;
            session.isRunning = false;
            if (session.onError)
                session.onError(std::runtime_error(message.toStdString()));
        });
    }

private:
    struct Session final : ProvisioningSession
    {
        explicit Session(std::shared_ptr<FakeProvisioning> control) : control(std::move(control)) {}
        ~Session() override
        {
            if (control->m_current == this)
                control->m_current = nullptr;
        }

        void listen(ResponseHandler response, ErrorHandler error) override
        {
            onResponse = std::move(response);
            onError = std::move(error);
        }
        QFuture<void> start(const wifi_enroll::ProvisioningRequest& request,
                            const pc_network::BroadcastRoute& route) override
        {
            control->requests << request;
            control->routes << route;
            control->m_current = this;
            isRunning = true;
            // Like the library's, the start completes on a later turn, never inside start().
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            QTimer::singleShot(0, [promise, failure = control->startFailure] {
                if (failure)
                    promise->setException(
                        std::make_exception_ptr(std::runtime_error(failure->toStdString())));
                promise->finish();
            });
            return promise->future();
        }
        void stop() override
        {
            ++control->stops;
            isRunning = false;
        }
        bool running() const override { return isRunning; }

        std::shared_ptr<FakeProvisioning> control;
        ResponseHandler onResponse;
        ErrorHandler onError;
        bool isRunning = false;
    };

    template <typename Body>
    void deliverLater(Body body)
    {
        QTimer::singleShot(0, [weak = weak_from_this(), body] {
            const auto control = weak.lock();
            if (control && control->m_current)
                body(*control->m_current);
        });
    }

    Session* m_current = nullptr;
};

// A response as a controller sends it.
inline wifi_enroll::ProvisioningResponse
controllerResponse(const wifi_enroll::ProvisioningResponse::Bssid& bssid,
                   const std::optional<wifi_enroll::ProvisioningResponse::IpAddress>& address)
{
    const wifi_enroll::ProvisioningResponse response(bssid);
    return address ? response.withIpAddress(*address) : response;
}

} // namespace zel::testing
