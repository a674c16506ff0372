// A clock that tests set by hand. Readable from the worker thread while the test sets it.
#pragma once

#include "clock.h"

#include <atomic>

class FakeClock final : public wifi_enroll::Clock
{
public:
    explicit FakeClock(std::int64_t milliseconds = 0) { setMilliseconds(milliseconds); }

    std::int64_t nowMicroseconds() const override { return m_micros.load(); }
    void setMicroseconds(std::int64_t micros) { m_micros.store(micros); }
    void setMilliseconds(std::int64_t milliseconds) { m_micros.store(milliseconds * 1000); }
    void advanceMilliseconds(std::int64_t milliseconds) { m_micros.fetch_add(milliseconds * 1000); }

private:
    std::atomic<std::int64_t> m_micros{0};
};
