// The real wall clock.
#include "clock.h"

#include <chrono>

namespace wifi_enroll {

std::int64_t SystemClock::nowMicroseconds() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<const Clock> systemClock()
{
    // One instance serves all callers: it holds no state, and C++ makes the initialisation of a
    // local static thread-safe.
    static const std::shared_ptr<const Clock> instance = std::make_shared<SystemClock>();
    return instance;
}

} // namespace wifi_enroll
