// The search for hosts that are new since the record: the sweep makes every host of the subnet
// resolve, the late answers are waited for as the finder waits for them, then the new hosts are
// checked over HTTP, closest first, until the closest that answer are known.
#include "new_devices.h"

#include <QHostAddress>
#include <QPointer>

#include <algorithm>

namespace pc_network {

namespace {

NewDeviceSearch::Services systemServices()
{
    NewDeviceSearch::Services services;
    services.sweep.clock = steadySweepClock();
    services.sweep.table = systemNeighbourTable();
    services.sweep.http = std::make_unique<NetworkHttpChecker>();
    services.sweep.openSender = [](const SweepPlan& plan, int interfaceIndex) {
        return std::make_unique<UdpProbeSender>(plan.source, interfaceIndex);
    };
    // The finder's own: a search during a wait and "Find controller" share one pace.
    services.sweep.budget = processSweepBudget();
    services.router = &routerOn;
    return services;
}

bool onSubnets(std::uint32_t address, const std::vector<Ipv4Interface>& subnets)
{
    return std::any_of(subnets.begin(), subnets.end(), [address](const Ipv4Interface& mine) {
        const int prefix = std::clamp(mine.prefixLength, 0, 32);
        if (mine.address == 0 || prefix == 0 || prefix == 32)
            return false;
        const std::uint32_t mask = 0xFFFFFFFFu << (32 - prefix);
        const std::uint32_t network = mine.address & mask;
        // Neither the subnet's own address nor its broadcast is a host (a /31 has both as hosts).
        if (prefix < 31 && (address == network || address == (network | ~mask)))
            return false;
        return (address & mask) == network;
    });
}

bool ownAddress(std::uint32_t address, const std::vector<Ipv4Interface>& subnets)
{
    return std::any_of(subnets.begin(), subnets.end(),
                       [address](const Ipv4Interface& mine) { return mine.address == address; });
}

std::uint32_t distance(std::uint32_t a, std::uint32_t b)
{
    return a > b ? a - b : b - a;
}

} // namespace

QString NewDevice::addressText() const
{
    return QHostAddress(address).toString();
}

std::vector<NewDevice> newHosts(const std::vector<NeighbourEntry>& record,
                                const std::vector<NeighbourEntry>& now, const LanFacts& lan)
{
    const MacAddress none{};
    std::set<MacAddress> known;
    for (const NeighbourEntry& entry : record) {
        if (entry.mac != none)
            known.insert(entry.mac);
    }
    std::vector<NewDevice> hosts;
    std::set<std::uint32_t> seen;
    for (const NeighbourEntry& entry : now) {
        if (!holdsHardwareAddress(entry) || entry.mac == none || known.count(entry.mac) > 0)
            continue;
        if (!onSubnets(entry.address, lan.subnets) || ownAddress(entry.address, lan.subnets))
            continue;
        if (lan.router && entry.address == *lan.router)
            continue;
        if (seen.insert(entry.address).second)
            hosts.push_back(NewDevice{entry.address, entry.mac});
    }
    const std::uint32_t own = lan.subnets.empty() ? 0 : lan.subnets.front().address;
    std::sort(hosts.begin(), hosts.end(), [own](const NewDevice& a, const NewDevice& b) {
        const std::uint32_t da = distance(a.address, own);
        const std::uint32_t db = distance(b.address, own);
        return da != db ? da < db : a.address < b.address;
    });
    return hosts;
}

std::vector<NewDevice> chooseOffers(const std::vector<NewDevice>& closestFirst,
                                    const std::set<std::uint32_t>& answeredHttp, std::size_t limit)
{
    std::vector<NewDevice> offers;
    for (const NewDevice& device : closestFirst) {
        if (offers.size() >= limit)
            break;
        if (answeredHttp.count(device.address) > 0)
            offers.push_back(device);
    }
    return offers;
}

QString newDeviceSentence(const QString& address)
{
    // Fixed text, matched by users' guides and tests: do not reword.
    return QStringLiteral("A new device answers at %1. It may be your controller, whose answer "
                          "did not reach this PC.")
        .arg(address);
}

NewDeviceSearch::NewDeviceSearch(QObject* parent) : NewDeviceSearch(systemServices(), parent)
{}

NewDeviceSearch::NewDeviceSearch(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    if (!m_services.sweep.budget)
        m_services.sweep.budget = std::make_shared<SweepBudget>();
    if (!m_services.router)
        m_services.router = [](const Adapter&) { return std::optional<std::uint32_t>(); };
    m_services.parallelChecks = std::max(1, m_services.parallelChecks);
    m_timer.setInterval(m_services.sweep.timing.tickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &NewDeviceSearch::tick);
}

NewDeviceSearch::~NewDeviceSearch()
{
    stop();
}

void NewDeviceSearch::recordBaseline(const Adapter& adapter)
{
    m_adapter = adapter;
    // Whatever state an entry is in, the host was there: a stale one is not offered later.
    m_baseline = carriesLan(adapter.link) ? m_services.sweep.table->read(adapter.index)
                                          : std::vector<NeighbourEntry>{};
}

const std::vector<NeighbourEntry>& NewDeviceSearch::baseline() const
{
    static const std::vector<NeighbourEntry> none;
    return m_baseline ? *m_baseline : none;
}

void NewDeviceSearch::search()
{
    search(m_adapter);
}

void NewDeviceSearch::search(const Adapter& adapter)
{
    stop();
    const std::uint64_t run = m_run;
    // The record is judged by hardware address, so a new lease on the same adapter keeps it.
    if (!m_baseline || adapter.index == m_adapter.index)
        m_adapter = adapter;
    m_phase = Phase::starting;
    // Nothing is decided inside search(): its caller connects first.
    QTimer::singleShot(0, this, [this, run]() {
        if (run != m_run)
            return;
        // The rules of the finder: nothing through a VPN, a point-to-point or loopback link, or
        // one whose kind is not known, whoever picked the adapter.
        if (!carriesLan(m_adapter.link)) {
            finish(Outcome::refused);
            return;
        }
        m_plan = sweepPlan(m_adapter);
        if (!m_plan) {
            finish(Outcome::noSubnet);
            return;
        }
        m_lan = LanFacts{m_adapter.ipv4, m_services.router(m_adapter)};
        const std::int64_t now = m_services.sweep.clock->nowMilliseconds();
        const SweepPacing& pacing = m_services.sweep.timing.pacing;
        const int sockets = socketsFor(m_plan->addresses.size(), pacing);
        for (int i = 0; i < sockets; ++i)
            m_senders.push_back(m_services.sweep.openSender(*m_plan, m_adapter.index));
        m_pacer = std::make_unique<SweepPacer>(m_plan->addresses, sockets, pacing, now,
                                               m_services.sweep.budget.get(), m_adapter.index);
        m_phase = Phase::sweep;
        m_timer.start();
        tick();
    });
}

void NewDeviceSearch::cancel()
{
    stop();
}

void NewDeviceSearch::stop()
{
    // A new run number makes every callback still queued for the old run a no-op.
    ++m_run;
    m_phase = Phase::idle;
    m_timer.stop();
    if (m_services.sweep.http)
        m_services.sweep.http->cancelAll();
    m_senders.clear();
    m_pacer.reset();
    m_candidates.clear();
    m_nextCheck = 0;
    m_checking = 0;
    m_verdicts.clear();
}

void NewDeviceSearch::tick()
{
    const std::int64_t now = m_services.sweep.clock->nowMilliseconds();
    if (m_phase == Phase::sweep) {
        m_pacer->sendDue(now, [this](int socket, std::uint32_t address) {
            ProbeSender* sender = m_senders[std::size_t(socket)].get();
            return sender && sender->send(address);
        });
        if (m_pacer->finished()) {
            m_senders.clear();
            m_phase = Phase::lateAnswers;
            m_checksAt = now + m_services.sweep.timing.lateAnswersMilliseconds;
        }
        return;
    }
    if (m_phase == Phase::lateAnswers && now >= m_checksAt) {
        m_timer.stop();
        startChecks();
    }
}

void NewDeviceSearch::startChecks()
{
    m_phase = Phase::checks;
    m_candidates = newHosts(baseline(), m_services.sweep.table->read(m_adapter.index), m_lan);
    checkMore();
}

// Checks go out closest first, a few at a time; the search ends once the closest that answer
// are known, so that a crowded LAN costs a few checks and not one per host.
void NewDeviceSearch::checkMore()
{
    const std::uint64_t run = m_run;
    bool allDecided = true;
    std::size_t offers = 0;
    for (std::size_t i = 0; i < m_nextCheck && offers < maxNewDeviceOffers; ++i) {
        const auto verdict = m_verdicts.find(m_candidates[i].address);
        if (verdict == m_verdicts.end()) {
            allDecided = false;
            break;
        }
        if (verdict->second)
            ++offers;
    }
    if (allDecided && (offers >= maxNewDeviceOffers || m_nextCheck == m_candidates.size())) {
        finish(Outcome::searched);
        return;
    }
    while (m_checking < m_services.parallelChecks && m_nextCheck < m_candidates.size()) {
        const std::uint32_t address = m_candidates[m_nextCheck++].address;
        ++m_checking;
        // Guarded as well as numbered: a checker that calls back after the search has gone (it
        // should not) finds nobody there.
        m_services.sweep.http->check(QHostAddress(address), [self = QPointer<NewDeviceSearch>(this),
                                                             run, address](bool yes) {
            if (self)
                self->onChecked(run, address, yes);
        });
        if (run != m_run)
            return;
    }
}

void NewDeviceSearch::onChecked(std::uint64_t run, std::uint32_t address, bool answered)
{
    if (run != m_run)
        return;
    --m_checking;
    m_verdicts[address] = answered;
    checkMore();
}

void NewDeviceSearch::finish(Outcome outcome)
{
    std::set<std::uint32_t> answered;
    for (const auto& [address, yes] : m_verdicts) {
        if (yes)
            answered.insert(address);
    }
    const std::vector<NewDevice> chosen = chooseOffers(m_candidates, answered);
    stop();
    emit finished(QList<NewDevice>(chosen.begin(), chosen.end()), outcome);
}

} // namespace pc_network
