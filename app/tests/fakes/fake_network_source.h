// A network source that reports whatever snapshot the test sets, and a clock the test moves.
#pragma once

#include "clock.h"
#include "network_source.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace zel::testing {

// Read on a worker thread while the test may set it.
class FakeNetworkSource final : public pc_network::NetworkSource
{
public:
    void set(const pc_network::NetworkSnapshot& snapshot)
    {
        const QMutexLocker lock(&m_mutex);
        m_snapshot = snapshot;
    }
    pc_network::NetworkSnapshot read() override
    {
        const QMutexLocker lock(&m_mutex);
        ++m_reads;
        return m_snapshot;
    }
    int reads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_reads;
    }

private:
    mutable QMutex m_mutex;
    // Nothing read: nothing claimed, so the screens look as they always did.
    pc_network::NetworkSnapshot m_snapshot;
    int m_reads = 0;
};

class ManualClock final : public wifi_enroll::Clock
{
public:
    std::int64_t nowMicroseconds() const override { return m_micros.load(); }
    void advanceSeconds(std::int64_t seconds) { m_micros.fetch_add(seconds * 1'000'000); }

private:
    std::atomic<std::int64_t> m_micros{1'700'000'000'000'000};
};

} // namespace zel::testing
