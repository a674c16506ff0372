// The interval counts from the last line written, on the wall clock.
#include "log_rate_limiter.h"

namespace wifi_enroll {

LogRateLimiter::LogRateLimiter(std::shared_ptr<const Clock> clock,
                               std::int64_t intervalMicroseconds)
    : m_clock(std::move(clock)), m_interval(intervalMicroseconds)
{}

std::optional<std::int64_t> LogRateLimiter::admit()
{
    const std::int64_t now = m_clock->nowMicroseconds();
    // A wall clock set back would otherwise silence the line until it caught up again.
    if (m_lastWritten && now >= *m_lastWritten && now - *m_lastWritten < m_interval) {
        ++m_leftOut;
        return std::nullopt;
    }
    m_lastWritten = now;
    return takeLeftOut();
}

std::int64_t LogRateLimiter::takeLeftOut()
{
    const std::int64_t leftOut = m_leftOut;
    m_leftOut = 0;
    return leftOut;
}

} // namespace wifi_enroll
