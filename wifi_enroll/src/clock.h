// The wall clock that paces the broadcast, behind an interface so that tests can set the time.
#pragma once

#include <cstdint>
#include <memory>

namespace wifi_enroll {

class Clock
{
public:
    virtual ~Clock() = default;
    // Microseconds since the Unix epoch. Called from the worker thread, so implementations must
    // be safe to read from any thread.
    virtual std::int64_t nowMicroseconds() const = 0;
};

class SystemClock final : public Clock
{
public:
    std::int64_t nowMicroseconds() const override;
};

std::shared_ptr<const Clock> systemClock();

} // namespace wifi_enroll
