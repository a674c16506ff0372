// A network source that reports whatever snapshot the test sets, and a clock the test moves.
#pragma once

#include "clock.h"
#include "lan_route.h"
#include "network_source.h"

#include <QList>
#include <QNetworkInterface>

#include <QMutex>
#include <QMutexLocker>

#include <QTest>

#include <atomic>
#include <chrono>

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

// What the kernel says when a broadcast or a search is about to start. By default a PC on WiFi
// only: lo and wlan0 (index 3, 192.168.1.20/24), which carries every route.
class FakeKernel
{
public:
    FakeKernel() { m_view = onWifiOnly(); }

    static pc_network::Adapter adapter(const QString& name, int index, pc_network::LinkType link,
                                       std::uint32_t address, int prefix)
    {
        pc_network::Adapter adapter;
        adapter.name = name;
        adapter.displayName = name;
        adapter.index = index;
        adapter.ipv4 = {{address, prefix}};
        adapter.link = link;
        adapter.up = true;
        return adapter;
    }
    static pc_network::Adapter wlan0()
    {
        return adapter(QStringLiteral("wlan0"), 3, pc_network::LinkType::wifi, 0xC0A80114u, 24);
    }
    static pc_network::Adapter vpn0()
    {
        return adapter(QStringLiteral("vpn0"), 5, pc_network::LinkType::vpn, 0x0A080002u, 24);
    }
    static pc_network::KernelView onWifiOnly()
    {
        pc_network::KernelView view;
        view.adapters = {
            adapter(QStringLiteral("lo"), 1, pc_network::LinkType::loopback, 0x7F000001u, 8),
            wlan0()};
        view.routeAdapter = wlan0();
        return view;
    }

    // For tests that broadcast for real in a namespace of their own, whose only link is lo:
    // it stands in for the home network there.
    static pc_network::KernelView loopbackAsLan()
    {
        pc_network::KernelView view;
        view.adapters = {adapter(QStringLiteral("lo"),
                                 QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")),
                                 pc_network::LinkType::wired, 0x7F000001u, 8)};
        view.routeAdapter = view.adapters.front();
        return view;
    }

    void set(const pc_network::KernelView& view) { m_view = view; }
    // A full-tunnel VPN comes up: vpn0 joins the adapters and carries every route.
    void addFullTunnelVpn()
    {
        m_view.adapters.push_back(vpn0());
        m_view.routeAdapter = vpn0();
    }
    pc_network::KernelView view(std::uint32_t address)
    {
        asked << address;
        return m_view;
    }

    QList<std::uint32_t> asked;

private:
    pc_network::KernelView m_view;
};

class ManualClock final : public wifi_enroll::Clock
{
public:
    std::int64_t nowMicroseconds() const override
    {
        m_reads.fetch_add(1);
        return m_micros.load();
    }
    // Time moves only when the test says so: a timer waiting on it looks again at once.
    std::chrono::milliseconds pollInterval(std::chrono::milliseconds) const override
    {
        return interval;
    }
    void advanceSeconds(std::int64_t seconds) { m_micros.fetch_add(seconds * 1'000'000); }
    // Waits until the clock is read again: a poll that sees the time as it is now.
    bool nextRead() const
    {
        const int before = m_reads.load();
        return QTest::qWaitFor([&] { return m_reads.load() > before; }, 5000);
    }
    // Time for ten polls, for a test that shows nothing polls any more.
    void letTenPollsPass() const { QTest::qWait(int(10 * interval.count())); }

    static constexpr std::chrono::milliseconds interval{5};

private:
    std::atomic<std::int64_t> m_micros{1'700'000'000'000'000};
    mutable std::atomic<int> m_reads{0};
};

} // namespace zel::testing
