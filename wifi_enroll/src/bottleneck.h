// The pacing gate: lets a step through only when enough time has passed since the last one.
#pragma once

#include "clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace wifi_enroll {

class Bottleneck
{
public:
    explicit Bottleneck(int tightness, std::shared_ptr<const Clock> clock = systemClock());

    // Runs step when the gate is open. A step that throws leaves the gate as it was.
    void flow(const std::function<void()>& step);

    int tightness() const { return m_tightness; }
    std::int64_t lastFlow() const { return m_lastFlow; }

private:
    int m_tightness;
    std::int64_t m_lastFlow = 0;
    std::shared_ptr<const Clock> m_clock;
};

} // namespace wifi_enroll
