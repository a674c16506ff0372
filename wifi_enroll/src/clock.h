// The wall clock that paces the broadcast, behind an interface so that tests can set the time.
#pragma once

#include <chrono>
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
    // How often a timer that waits on this clock reads it again. A clock that moves on by itself
    // is read at the waiting side's own pace, `realTime`; a test's clock moves only when the test
    // sets it, and asks to be read soon after instead.
    virtual std::chrono::milliseconds pollInterval(std::chrono::milliseconds realTime) const
    {
        return realTime;
    }
};

class SystemClock final : public Clock
{
public:
    std::int64_t nowMicroseconds() const override;
};

std::shared_ptr<const Clock> systemClock();

} // namespace wifi_enroll
