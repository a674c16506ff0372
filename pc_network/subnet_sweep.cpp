// The sweep's plan and pace, and the socket that carries it.
#include "subnet_sweep.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pc_network {

namespace {

class SteadySweepClock final : public SweepClock
{
public:
    std::int64_t nowMilliseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

QString SweepPlan::subnetText() const
{
    return QStringLiteral("%1/%2").arg(QHostAddress(network).toString()).arg(prefixLength);
}

std::optional<SweepPlan> sweepPlan(const Adapter& adapter)
{
    if (adapter.ipv4.empty() || adapter.ipv4.front().address == 0)
        return std::nullopt;
    const Ipv4Interface& primary = adapter.ipv4.front();
    SweepPlan plan;
    plan.source = primary.address;
    // A larger subnet (a /16 of a company LAN) is searched as the /22 around this PC: a router
    // lends addresses near each other, and sweeping 65 000 addresses would take many minutes.
    plan.prefixLength = std::clamp(primary.prefixLength, smallestSweptPrefix, 32);
    const std::uint32_t mask = 0xFFFFFFFFu << (32 - plan.prefixLength);
    plan.network = primary.address & mask;
    const std::uint32_t last = plan.network | ~mask;

    std::uint32_t first = plan.network;
    std::uint32_t end = last;
    if (plan.prefixLength < 31) {
        ++first; // network address
        --end; // broadcast address
    }
    if (plan.prefixLength == 32)
        return plan;
    for (std::uint32_t address = first;; ++address) {
        const bool own =
            std::any_of(adapter.ipv4.begin(), adapter.ipv4.end(),
                        [address](const Ipv4Interface& mine) { return mine.address == address; });
        if (!own)
            plan.addresses.push_back(address);
        if (address == end)
            break;
    }
    return plan;
}

std::shared_ptr<const SweepClock> steadySweepClock()
{
    static const auto clock = std::make_shared<const SteadySweepClock>();
    return clock;
}

UdpProbeSender::UdpProbeSender(std::uint32_t source, int interfaceIndex)
    : m_socket(std::make_unique<QUdpSocket>()), m_interfaceIndex(interfaceIndex)
{
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_bound = m_socket->bind(QHostAddress(source), 0);
}

UdpProbeSender::~UdpProbeSender() = default;

bool UdpProbeSender::send(std::uint32_t address)
{
    if (!m_bound)
        return false;
    QNetworkDatagram datagram(QByteArray(1, '\0'), QHostAddress(address), 9);
    // The adapter's own route only, even where another adapter claims an overlapping subnet.
    if (m_interfaceIndex > 0)
        datagram.setInterfaceIndex(uint(m_interfaceIndex));
    return m_socket->writeDatagram(datagram) == 1;
}

int socketsFor(std::size_t addressCount, const SweepPacing& pacing)
{
    const std::size_t cap = std::size_t(std::max(1, pacing.perSocketCap));
    const std::size_t needed = (addressCount + cap - 1) / cap;
    return int(std::clamp<std::size_t>(needed, 1, std::size_t(std::max(1, pacing.maxSockets))));
}

std::shared_ptr<SweepSocketBudget> SweepBudget::socket(int interfaceIndex, int socket)
{
    std::shared_ptr<SweepSocketBudget>& entry = m_sockets[{interfaceIndex, socket}];
    if (!entry)
        entry = std::make_shared<SweepSocketBudget>();
    return entry;
}

std::shared_ptr<SweepBudget> processSweepBudget()
{
    static const auto budget = std::make_shared<SweepBudget>();
    return budget;
}

SweepPacer::SweepPacer(std::vector<std::uint32_t> addresses, int socketCount, SweepPacing pacing,
                       std::int64_t startMilliseconds, SweepBudget* budget, int interfaceIndex)
    : m_addresses(std::move(addresses)), m_pacing(pacing)
{
    for (int i = 0; i < std::max(1, socketCount); ++i) {
        auto socket =
            budget ? budget->socket(interfaceIndex, i) : std::make_shared<SweepSocketBudget>();
        if (!socket->started) {
            socket->credit = m_pacing.burst;
            socket->creditedAt = startMilliseconds;
            socket->started = true;
        }
        m_sockets.push_back(std::move(socket));
    }
}

int SweepPacer::allowance(SweepSocketBudget& socket, std::int64_t now) const
{
    while (!socket.sends.empty() && socket.sends.front() <= now - m_pacing.windowMilliseconds)
        socket.sends.pop_front();
    if (now > socket.creditedAt) {
        socket.credit = std::min<double>(
            m_pacing.burst, socket.credit
                                + double(now - socket.creditedAt) * m_pacing.perSocketCap
                                      / double(m_pacing.windowMilliseconds));
        socket.creditedAt = now;
    }
    const int inWindow = m_pacing.perSocketCap - int(socket.sends.size());
    return std::max(0, std::min(inWindow, int(std::floor(socket.credit))));
}

void SweepPacer::sendDue(std::int64_t nowMilliseconds, const Send& send)
{
    const int count = int(m_sockets.size());
    std::vector<int> left(m_sockets.size());
    for (int i = 0; i < count; ++i)
        left[std::size_t(i)] = allowance(*m_sockets[std::size_t(i)], nowMilliseconds);

    for (bool sent = true; sent;) {
        sent = false;
        for (int k = 0; k < count; ++k) {
            const int index = (m_turn + k) % count;
            if (left[std::size_t(index)] <= 0)
                continue;
            // Retries first, so that a full buffer early on does not push them to the end.
            Retry item{};
            if (!m_retries.empty() && m_retries.front().due <= nowMilliseconds) {
                item = m_retries.front();
                m_retries.pop_front();
            } else if (m_next < m_addresses.size()) {
                item = Retry{m_addresses[m_next++], 0, 0};
            } else {
                return;
            }
            SweepSocketBudget& socket = *m_sockets[std::size_t(index)];
            socket.sends.push_back(nowMilliseconds);
            socket.credit -= 1;
            --left[std::size_t(index)];
            sent = true;
            if (!send(index, item.address) && item.attempts + 1 < m_pacing.maxAttempts) {
                m_retries.push_back(Retry{item.address, item.attempts + 1,
                                          nowMilliseconds + m_pacing.retryDelayMilliseconds});
            }
        }
        m_turn = (m_turn + 1) % count;
    }
}

} // namespace pc_network
