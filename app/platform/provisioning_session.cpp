// The real provisioning session: the library's ESP-Touch provisioner.
#include "provisioning_session.h"

#include "provisioner.h"

namespace zel {

namespace {

class EspTouchSession final : public ProvisioningSession
{
public:
    void listen(ResponseHandler onResponse, ErrorHandler onError) override
    {
        m_provisioner->listen(std::move(onResponse), std::move(onError));
    }
    QFuture<void> start(const wifi_enroll::ProvisioningRequest& request,
                        const pc_network::BroadcastRoute& route) override
    {
        wifi_enroll::BroadcastTarget target;
        target.address = route.destination;
        target.interfaceIndex = route.interfaceIndex;
        target.reason = route.reason;
        return m_provisioner->start(request, target);
    }
    void stop() override { m_provisioner->stop(); }
    bool running() const override { return m_provisioner->running(); }

private:
    // The provisioner ends a worker that still runs when it goes.
    std::unique_ptr<wifi_enroll::Provisioner> m_provisioner = wifi_enroll::Provisioner::espTouch();
};

} // namespace

std::unique_ptr<ProvisioningSession> espTouchSession()
{
    return std::make_unique<EspTouchSession>();
}

} // namespace zel
