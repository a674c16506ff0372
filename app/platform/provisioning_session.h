// The provisioning library as the screens use it: one session per attempt, behind a small
// interface so that the screens' flows can be tested with a fake that answers, fails or waits.
#pragma once

#include "broadcast_route.h"
#include "provisioning_request.h"
#include "provisioning_response.h"

#include <QFuture>

#include <exception>
#include <functional>
#include <memory>

namespace zel {

class ProvisioningSession
{
public:
    using ResponseHandler = std::function<void(const wifi_enroll::ProvisioningResponse&)>;
    using ErrorHandler = std::function<void(const std::exception&)>;

    virtual ~ProvisioningSession() = default;

    // One listener; responses and errors arrive later on the UI thread, never during the call
    // that caused them. The listening ends at the first error.
    virtual void listen(ResponseHandler onResponse, ErrorHandler onError) = 0;
    // Completes when the broadcast runs; fails when it cannot start. The route says which way
    // the datagrams leave this PC.
    virtual QFuture<void> start(const wifi_enroll::ProvisioningRequest& request,
                                const pc_network::BroadcastRoute& route) = 0;
    // Ends the broadcast at once; no response is delivered after it.
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

using ProvisioningSessionFactory = std::function<std::unique_ptr<ProvisioningSession>()>;

// A session on the library's ESP-Touch provisioner.
std::unique_ptr<ProvisioningSession> espTouchSession();

} // namespace zel
