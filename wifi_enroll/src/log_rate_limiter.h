// Keeps a log line that anyone on the network can set off from flooding the console: at most one
// such line per interval, and a count of the ones left out.
#pragma once

#include "clock.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace wifi_enroll {

class LogRateLimiter
{
public:
    explicit LogRateLimiter(std::shared_ptr<const Clock> clock,
                            std::int64_t intervalMicroseconds = 1'000'000);

    // One occurrence. Empty when its line is to be left out; otherwise the line is to be written,
    // and the value is how many were left out since the last one written, to report first.
    std::optional<std::int64_t> admit();
    // Left out since the last line written, for a last report when the writer ends; the count
    // starts again at zero.
    std::int64_t takeLeftOut();

private:
    std::shared_ptr<const Clock> m_clock;
    std::int64_t m_interval;
    std::optional<std::int64_t> m_lastWritten;
    std::int64_t m_leftOut = 0;
};

} // namespace wifi_enroll
