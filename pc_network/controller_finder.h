// Finds the controller again after it came back at another address: its hardware address (the
// BSSID of its answer) in the neighbour table of the adapter that leads to it, a sweep of that
// adapter's subnet when it is not there yet, and an HTTP check of every address that holds it.
#pragma once

#include "http_check.h"
#include "neighbour_table.h"
#include "network_snapshot.h"
#include "subnet_sweep.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace pc_network {

// Lives on the UI thread: its neighbour reads are single quick requests to the kernel, its
// sends never block and its HTTP checks are asynchronous.
class ControllerFinder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(int tried READ tried NOTIFY progressChanged)
    Q_PROPERTY(int total READ total NOTIFY progressChanged)
public:
    enum class State {
        idle,
        readingTable, // looking for the hardware address among the known neighbours
        sweeping, // sending to every address of the subnet
        waiting, // the last answers to the sweep may still come
        found,
        notFound,
        cancelled,
    };
    Q_ENUM(State)

    enum class NotFoundReason {
        noSubnet, // the adapter has no IPv4 address: nothing to search
        nothingFound,
        // The adapter may not carry datagrams for the home network (a VPN, a point-to-point or
        // loopback link, or one whose kind is not known): nothing was sent.
        refusedAdapter,
    };
    Q_ENUM(NotFoundReason)

    struct Timing
    {
        SweepPacing pacing;
        int tickMilliseconds = 20;
        // How often the table is read again while the sweep runs, so that an early hit ends it.
        // A read is one local netlink request (nothing goes on the wire), and a hit waits for
        // the next one: a longer period adds up to that much to every search, more when a busy
        // event loop makes a hit miss a read.
        std::int64_t tableMilliseconds = 100;
        // ARP gives up after about 3 s; answers to the sweep's last datagrams come within that.
        std::int64_t lateAnswersMilliseconds = 3000;
    };

    struct Services
    {
        std::shared_ptr<const SweepClock> clock;
        std::unique_ptr<NeighbourTable> table;
        std::unique_ptr<HttpChecker> http;
        // Opens one socket for the sweep's datagrams from the plan's source address.
        std::function<std::unique_ptr<ProbeSender>(const SweepPlan&, int interfaceIndex)>
            openSender;
        // Kept by whoever makes finders one after another (the settings screen makes one per
        // search), so that the pace holds across them; absent: one for this finder only.
        std::shared_ptr<SweepBudget> budget;
        Timing timing;
    };

    // The system's services.
    explicit ControllerFinder(QObject* parent = nullptr);
    ControllerFinder(Services services, QObject* parent = nullptr);
    ~ControllerFinder() override;

    // Starts a search anew, ending one that runs. Every outcome arrives later as a signal. An
    // adapter that may not carry LAN datagrams is refused whatever the caller decided.
    void start(const MacAddress& bssid, const Adapter& adapter);
    // Ends the search; no signal of it follows.
    void cancel();

    State state() const { return m_state; }
    bool running() const;
    int tried() const { return m_pacer ? m_pacer->tried() : 0; }
    int total() const { return m_plan ? int(m_plan->addresses.size()) : 0; }
    // The subnet being searched ("192.168.1.0/24"); empty before a search or without one.
    QString subnetText() const { return m_plan ? m_plan->subnetText() : QString(); }

signals:
    void stateChanged(pc_network::ControllerFinder::State state);
    void progressChanged(int tried, int total);
    // An address holds the hardware address; its HTTP check starts.
    void checking(const QHostAddress& address);
    void found(const QHostAddress& address);
    void notFound(pc_network::ControllerFinder::NotFoundReason reason);

private:
    enum class Phase { table, sweep, lateAnswers };

    void setState(State state);
    void stop();
    void readTable();
    void advance();
    void onChecked(std::uint64_t run, std::uint32_t address, bool answered);
    void startSweep();
    void tick();
    bool onAdapterSubnet(std::uint32_t address) const;

    Services m_services;
    QTimer m_timer;
    State m_state = State::idle;
    Phase m_phase = Phase::table;
    std::uint64_t m_run = 0;
    MacAddress m_bssid{};
    int m_interfaceIndex = 0;
    bool m_refused = false;
    std::vector<Ipv4Interface> m_subnets;
    std::optional<SweepPlan> m_plan;
    std::unique_ptr<SweepPacer> m_pacer;
    std::vector<std::unique_ptr<ProbeSender>> m_senders;
    std::vector<std::uint32_t> m_candidates; // waiting for their check
    std::set<std::uint32_t> m_seen; // checked or waiting: never checked twice
    bool m_checking = false;
    std::int64_t m_nextTableRead = 0;
    std::int64_t m_giveUpAt = 0;
    bool m_finalRead = false;
    int m_reportedTried = -1;
};

} // namespace pc_network
