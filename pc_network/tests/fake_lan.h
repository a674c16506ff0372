// A LAN made of fakes for the controller finder: the hosts on the wire, the PC's neighbour table,
// who serves HTTP, and a clock that runs as the finder looks at it.
#pragma once

#include "controller_finder.h"

#include <QHostAddress>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace pc_network::testing {

inline std::uint32_t ip(const char* text)
{
    return QHostAddress(QLatin1String(text)).toIPv4Address();
}

// What the fakes share: the hosts on the wire, the PC's neighbour table and who serves HTTP.
struct FakeLan
{
    std::map<std::uint32_t, MacAddress> hosts; // answer ARP
    std::map<std::uint32_t, NeighbourEntry> table;
    std::set<std::uint32_t> webServers;
    std::vector<std::uint32_t> sent;
    std::vector<std::int64_t> sentAt; // on the fake clock
    std::vector<std::uint32_t> checked;
    // Held checks, answered by the test; otherwise they answer on the next turn of the loop.
    bool holdChecks = false;
    std::vector<std::function<void(bool)>> held;
    // Runs when a check starts: the network may change meanwhile.
    std::function<void(std::uint32_t)> duringCheck;
    std::int64_t now = 0;
    // The pace of every finder on this LAN, as the process keeps it for the system's finders.
    std::shared_ptr<SweepBudget> budget = std::make_shared<SweepBudget>();

    void addEntry(const char* address, const MacAddress& mac,
                  NeighbourState state = NeighbourState::reachable)
    {
        table[ip(address)] = NeighbourEntry{ip(address), mac, state};
    }
};

class FakeSweepClock final : public SweepClock
{
public:
    explicit FakeSweepClock(std::shared_ptr<FakeLan> lan) : m_lan(std::move(lan)) {}
    // Time runs 50 ms per look at the clock, so that a sweep ends in a few hundred ticks.
    std::int64_t nowMilliseconds() const override { return m_lan->now += 50; }

private:
    std::shared_ptr<FakeLan> m_lan;
};

class FakeTable final : public NeighbourTable
{
public:
    FakeTable(std::shared_ptr<FakeLan> lan, int lanIndex)
        : m_lan(std::move(lan)), m_lanIndex(lanIndex)
    {}
    std::vector<NeighbourEntry> read(int index) override
    {
        std::vector<NeighbourEntry> entries;
        if (index != m_lanIndex)
            return entries;
        for (const auto& [address, entry] : m_lan->table)
            entries.push_back(entry);
        return entries;
    }

private:
    std::shared_ptr<FakeLan> m_lan;
    int m_lanIndex;
};

class FakeSender final : public ProbeSender
{
public:
    explicit FakeSender(std::shared_ptr<FakeLan> lan) : m_lan(std::move(lan)) {}
    bool send(std::uint32_t address) override
    {
        m_lan->sent.push_back(address);
        m_lan->sentAt.push_back(m_lan->now);
        const auto host = m_lan->hosts.find(address);
        if (host != m_lan->hosts.end())
            m_lan->table[address] =
                NeighbourEntry{address, host->second, NeighbourState::reachable};
        return true;
    }

private:
    std::shared_ptr<FakeLan> m_lan;
};

class FakeHttp final : public QObject, public HttpChecker
{
public:
    explicit FakeHttp(std::shared_ptr<FakeLan> lan) : m_lan(std::move(lan)) {}
    void check(const QHostAddress& address, std::function<void(bool)> done) override
    {
        const std::uint32_t target = address.toIPv4Address();
        m_lan->checked.push_back(target);
        if (m_lan->duringCheck)
            m_lan->duringCheck(target);
        const bool answers = m_lan->webServers.count(target) > 0;
        if (m_lan->holdChecks) {
            m_lan->held.push_back([done, answers](bool) { done(answers); });
            return;
        }
        // Several checks may be out at once, as with the real checker.
        QTimer::singleShot(0, this, [this, generation = m_generation, done, answers]() {
            if (generation == m_generation)
                done(answers);
        });
    }
    // Held checks stay in the LAN's list: a test that answers them after a cancel shows that
    // the finder ignores a checker that calls back anyway.
    void cancelAll() override { ++m_generation; }

private:
    std::shared_ptr<FakeLan> m_lan;
    int m_generation = 0;
};

// The finder's services on that LAN; the sweep's sockets open only on the adapter lanIndex.
inline ControllerFinder::Services fakeServices(std::shared_ptr<FakeLan> lan, int lanIndex,
                                               int* sendersOpened = nullptr)
{
    ControllerFinder::Services services;
    services.clock = std::make_shared<FakeSweepClock>(lan);
    services.table = std::make_unique<FakeTable>(lan, lanIndex);
    services.http = std::make_unique<FakeHttp>(lan);
    services.openSender = [lan, lanIndex, sendersOpened](
                              const SweepPlan&, int index) -> std::unique_ptr<ProbeSender> {
        if (sendersOpened)
            ++*sendersOpened;
        if (index != lanIndex)
            return nullptr;
        return std::make_unique<FakeSender>(lan);
    };
    services.budget = lan->budget;
    services.timing.tickMilliseconds = 1;
    return services;
}

// An adapter that stands for the PC's link to its home network.
inline Adapter lanAdapter(const char* name, int index, const char* address, int prefixLength,
                          LinkType link = LinkType::wired)
{
    return Adapter{name, name, index, {{ip(address), prefixLength}}, link, true};
}

} // namespace pc_network::testing
