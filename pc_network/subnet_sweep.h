// The sweep that makes the system resolve every address of the adapter's subnet, so that the
// controller shows up in the neighbour table: which addresses, and how fast.
#pragma once

#include "network_snapshot.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QUdpSocket;

namespace pc_network {

struct SweepPlan
{
    std::uint32_t network = 0; // host order
    int prefixLength = 32;
    std::uint32_t source = 0; // the adapter's primary address, which the datagrams come from
    // In ascending order.
    std::vector<std::uint32_t> addresses;

    QString subnetText() const; // "192.168.1.0/24"
};

// The largest subnet searched: a /22 takes about 12 s at the sweep's pace.
inline constexpr int smallestSweptPrefix = 22;

// The addresses of the adapter's primary IPv4 subnet without the network, broadcast and the
// adapter's own addresses; a /31 is two hosts, a /32 none. Absent when the adapter has no IPv4
// address.
std::optional<SweepPlan> sweepPlan(const Adapter& adapter);

// A monotonic clock in milliseconds, behind an interface so that tests set the time.
class SweepClock
{
public:
    virtual ~SweepClock() = default;
    virtual std::int64_t nowMilliseconds() const = 0;
};

std::shared_ptr<const SweepClock> steadySweepClock();

// One socket that sends the sweep's datagrams.
class ProbeSender
{
public:
    virtual ~ProbeSender() = default;
    // False when the datagram did not leave (full send buffer, no route): try again later.
    virtual bool send(std::uint32_t address) = 0;
};

// A UDP socket bound to the plan's source address that sends one byte to the discard port
// (9): no service reads it, and an ARP request is all that it is for.
class UdpProbeSender final : public ProbeSender
{
public:
    UdpProbeSender(std::uint32_t source, int interfaceIndex);
    ~UdpProbeSender() override;
    bool send(std::uint32_t address) override;

private:
    std::unique_ptr<QUdpSocket> m_socket;
    int m_interfaceIndex;
    bool m_bound = false;
};

struct SweepPacing
{
    // Each datagram to an unresolved address waits in its socket's send buffer until ARP gives
    // up (about 3 s); a stock system's buffer holds about 256 of them and then refuses sends.
    // This machine's raised limit would hide that, so the cap stays well below it.
    int perSocketCap = 200;
    std::int64_t windowMilliseconds = 3000;
    // Enough for a /24 in one window. More would put a /22's thousand unresolved entries in the
    // kernel's neighbour table at once, which caps it at 1024 by default.
    int maxSockets = 2;
    // At most this many sends per socket at once; the rest is spread evenly over the window.
    int burst = 8;
    std::int64_t retryDelayMilliseconds = 1000;
    int maxAttempts = 3;
};

// How many sockets a sweep of that many addresses uses.
int socketsFor(std::size_t addressCount, const SweepPacing& pacing);

// What one socket of the sweep has sent within the window, and its allowance for a burst.
struct SweepSocketBudget
{
    std::deque<std::int64_t> sends;
    double credit = 0;
    std::int64_t creditedAt = 0;
    bool started = false;
};

// The pace remembered beyond one sweep, per adapter and socket: a search cancelled and started
// again at once goes on where the last one stopped instead of with a fresh allowance, so that
// pressing Find again and again cannot fill the send buffers and the neighbour table all the
// same. One clock for all its sweeps; used on one thread.
class SweepBudget
{
public:
    std::shared_ptr<SweepSocketBudget> socket(int interfaceIndex, int socket);

private:
    std::map<std::pair<int, int>, std::shared_ptr<SweepSocketBudget>> m_sockets;
};

// The process's budget, for sweeps timed by steadySweepClock().
std::shared_ptr<SweepBudget> processSweepBudget();

// Hands out the plan's addresses to the sockets no faster than the pacing allows: per socket
// never more than perSocketCap sends (retries included) in any window, spread at
// perSocketCap / window. A failed send is tried again after the retry delay, up to maxAttempts
// times, and is never an error of the sweep.
class SweepPacer
{
public:
    using Send = std::function<bool(int socket, std::uint32_t address)>;

    // Without a budget the pacer starts with a fresh allowance of its own.
    SweepPacer(std::vector<std::uint32_t> addresses, int socketCount, SweepPacing pacing,
               std::int64_t startMilliseconds, SweepBudget* budget = nullptr,
               int interfaceIndex = 0);

    // Sends what is due at that time.
    void sendDue(std::int64_t nowMilliseconds, const Send& send);
    // Every address sent, or given up after its attempts.
    bool finished() const { return m_next == m_addresses.size() && m_retries.empty(); }
    // Addresses sent to at least once (successfully or not).
    int tried() const { return int(m_next); }
    int total() const { return int(m_addresses.size()); }

private:
    struct Retry
    {
        std::uint32_t address;
        int attempts;
        std::int64_t due;
    };
    int allowance(SweepSocketBudget& socket, std::int64_t now) const;

    std::vector<std::uint32_t> m_addresses;
    std::size_t m_next = 0;
    std::deque<Retry> m_retries;
    std::vector<std::shared_ptr<SweepSocketBudget>> m_sockets;
    SweepPacing m_pacing;
    int m_turn = 0;
};

} // namespace pc_network
