// The gate between the worker's timer ticks and the socket.
#include "bottleneck.h"

#include "protocol.h"

namespace wifi_enroll {

Bottleneck::Bottleneck(int tightness, std::shared_ptr<const Clock> clock)
    : m_tightness(tightness), m_clock(std::move(clock))
{}

void Bottleneck::flow(const std::function<void()>& step)
{
    const std::int64_t now = Protocol::ms(*m_clock);
    // A reading before the last run means the wall clock was set back (a time sync, a manual
    // change). Waiting for it to catch up could stall the broadcast for hours, so run instead.
    const bool clockSteppedBack = now < m_lastFlow;
    if (!clockSteppedBack && now - m_lastFlow < m_tightness)
        return;
    step();
    m_lastFlow = now;
}

} // namespace wifi_enroll
