// The search's order: the table as it is, each hit checked; then the sweep, reading the table
// as it goes; then a last wait for late answers before giving up.
#include "controller_finder.h"

#include <QPointer>

#include <algorithm>

namespace pc_network {

namespace {

ControllerFinder::Services systemServices()
{
    ControllerFinder::Services services;
    services.clock = steadySweepClock();
    services.table = systemNeighbourTable();
    services.http = std::make_unique<NetworkHttpChecker>();
    services.openSender = [](const SweepPlan& plan, int interfaceIndex) {
        return std::make_unique<UdpProbeSender>(plan.source, interfaceIndex);
    };
    services.budget = processSweepBudget();
    return services;
}

} // namespace

ControllerFinder::ControllerFinder(QObject* parent) : ControllerFinder(systemServices(), parent)
{}

ControllerFinder::ControllerFinder(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    if (!m_services.budget)
        m_services.budget = std::make_shared<SweepBudget>();
    m_timer.setInterval(m_services.timing.tickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &ControllerFinder::tick);
}

ControllerFinder::~ControllerFinder()
{
    stop();
}

bool ControllerFinder::running() const
{
    return m_state == State::readingTable || m_state == State::sweeping
           || m_state == State::waiting;
}

void ControllerFinder::start(const MacAddress& bssid, const Adapter& adapter)
{
    stop();
    // Taken before anything is emitted: a slot may start or cancel again from inside.
    const std::uint64_t run = m_run;
    m_bssid = bssid;
    m_interfaceIndex = adapter.index;
    m_refused = !carriesLan(adapter.link);
    m_subnets = adapter.ipv4;
    m_plan = m_refused ? std::nullopt : sweepPlan(adapter);
    m_pacer.reset();
    m_phase = Phase::table;
    m_finalRead = false;
    m_reportedTried = -1;
    setState(State::readingTable);
    if (run != m_run)
        return;
    emit progressChanged(0, total());
    if (run != m_run)
        return;

    // Nothing is decided inside start(): its caller connects and binds first.
    QTimer::singleShot(0, this, [this, run]() {
        if (run != m_run)
            return;
        if (m_refused || !m_plan) {
            stop();
            setState(State::notFound);
            emit notFound(m_refused ? NotFoundReason::refusedAdapter : NotFoundReason::noSubnet);
            return;
        }
        readTable();
        advance();
    });
}

void ControllerFinder::cancel()
{
    if (!running())
        return;
    stop();
    setState(State::cancelled);
}

void ControllerFinder::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void ControllerFinder::stop()
{
    // A new run number makes every callback still queued for the old run a no-op.
    ++m_run;
    m_timer.stop();
    if (m_services.http)
        m_services.http->cancelAll();
    m_senders.clear();
    m_candidates.clear();
    m_seen.clear();
    m_checking = false;
}

void ControllerFinder::readTable()
{
    std::vector<NeighbourEntry> entries = m_services.table->read(m_interfaceIndex);
    std::sort(entries.begin(), entries.end(), [](const NeighbourEntry& a, const NeighbourEntry& b) {
        return a.address < b.address;
    });
    for (const NeighbourEntry& entry : entries) {
        if (entry.mac == m_bssid && holdsHardwareAddress(entry) && onAdapterSubnet(entry.address)
            && m_seen.insert(entry.address).second)
            m_candidates.push_back(entry.address);
    }
}

void ControllerFinder::advance()
{
    if (m_checking)
        return;
    if (!m_candidates.empty()) {
        const std::uint32_t address = m_candidates.front();
        m_candidates.erase(m_candidates.begin());
        m_checking = true;
        const std::uint64_t run = m_run;
        emit checking(QHostAddress(address));
        if (run != m_run)
            return;
        // Guarded as well as numbered: a checker that calls back after the finder has gone (it
        // should not) finds nobody there.
        m_services.http->check(QHostAddress(address), [self = QPointer<ControllerFinder>(this), run,
                                                       address](bool answered) {
            if (self)
                self->onChecked(run, address, answered);
        });
        return;
    }
    switch (m_phase) {
    case Phase::table: startSweep(); break;
    case Phase::sweep: break; // the timer drives it
    case Phase::lateAnswers:
        if (m_finalRead) {
            stop();
            setState(State::notFound);
            emit notFound(NotFoundReason::nothingFound);
        }
        break;
    }
}

void ControllerFinder::onChecked(std::uint64_t run, std::uint32_t address, bool answered)
{
    if (run != m_run)
        return;
    m_checking = false;
    if (answered) {
        // The server that answered may be another host that took the address since the table
        // was read: the entry must still name the controller.
        const std::vector<NeighbourEntry> entries = m_services.table->read(m_interfaceIndex);
        const bool stillThere =
            std::any_of(entries.begin(), entries.end(), [&](const NeighbourEntry& entry) {
                return entry.address == address && entry.mac == m_bssid
                       && holdsHardwareAddress(entry);
            });
        if (stillThere) {
            stop();
            setState(State::found);
            emit found(QHostAddress(address));
            return;
        }
    }
    advance();
}

void ControllerFinder::startSweep()
{
    const std::int64_t now = m_services.clock->nowMilliseconds();
    const int sockets = socketsFor(m_plan->addresses.size(), m_services.timing.pacing);
    m_senders.clear();
    for (int i = 0; i < sockets; ++i)
        m_senders.push_back(m_services.openSender(*m_plan, m_interfaceIndex));
    m_pacer = std::make_unique<SweepPacer>(m_plan->addresses, sockets, m_services.timing.pacing,
                                           now, m_services.budget.get(), m_interfaceIndex);
    m_phase = Phase::sweep;
    m_nextTableRead = now + m_services.timing.tableMilliseconds;
    const std::uint64_t run = m_run;
    setState(State::sweeping);
    if (run != m_run)
        return;
    m_timer.start();
    tick();
}

void ControllerFinder::tick()
{
    const std::uint64_t run = m_run;
    const std::int64_t now = m_services.clock->nowMilliseconds();
    if (m_phase == Phase::sweep) {
        m_pacer->sendDue(now, [this](int socket, std::uint32_t address) {
            ProbeSender* sender = m_senders[std::size_t(socket)].get();
            return sender && sender->send(address);
        });
        if (m_pacer->tried() != m_reportedTried) {
            m_reportedTried = m_pacer->tried();
            emit progressChanged(m_reportedTried, total());
            if (run != m_run)
                return;
        }
        if (m_pacer->finished()) {
            m_senders.clear();
            m_phase = Phase::lateAnswers;
            m_giveUpAt = now + m_services.timing.lateAnswersMilliseconds;
            setState(State::waiting);
            if (run != m_run)
                return;
        }
    }
    if (m_phase == Phase::lateAnswers && now >= m_giveUpAt && !m_finalRead) {
        readTable();
        m_finalRead = true;
    } else if (now >= m_nextTableRead) {
        readTable();
        m_nextTableRead = now + m_services.timing.tableMilliseconds;
    }
    advance();
}

// The HTTP check goes only to the adapter's own subnets, which the kernel reaches through that
// adapter: an entry outside them (left from another network the adapter was on) could send the
// request out through another adapter, a VPN's included.
bool ControllerFinder::onAdapterSubnet(std::uint32_t address) const
{
    if (address == 0)
        return false;
    return std::any_of(m_subnets.begin(), m_subnets.end(), [address](const Ipv4Interface& mine) {
        const int prefix = std::clamp(mine.prefixLength, 0, 32);
        const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
        return mine.address != 0 && prefix > 0 && (address & mask) == (mine.address & mask);
    });
}

} // namespace pc_network
