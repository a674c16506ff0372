// Hosts that joined the LAN since a moment the caller picks (a setup's "Submit"): a controller
// that joined the home network but whose answer never reached this PC shows up as one of them.
// The record is what the neighbour table knew then; a search sweeps the subnet at the finder's
// pace and through its budget, and offers the closest new hosts that answer HTTP.
#pragma once

#include "controller_finder.h"
#include "neighbour_table.h"
#include "network_snapshot.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pc_network {

struct NewDevice
{
    std::uint32_t address = 0; // host order
    MacAddress mac{};

    QString addressText() const;
    friend bool operator==(const NewDevice&, const NewDevice&) = default;
};

// More would crowd the waiting dialog; the closest ones are the likeliest.
inline constexpr std::size_t maxNewDeviceOffers = 3;

// What the search knows of the LAN besides the table: the adapter's own subnets (the first
// address is the PC's own) and its router, which is never offered.
struct LanFacts
{
    std::vector<Ipv4Interface> subnets;
    std::optional<std::uint32_t> router;
};

// The entries of `now` that the record did not know, closest first. A host is known by its
// hardware address, so one that was there at the start and took another address since is not
// new, while a device on an address that another host held then is. Closest means the smallest
// numeric distance to the PC's own address: a router lends addresses in order, so the device
// that joined last usually sits near the PC's own lease; ties go to the lower address. Only
// entries that hold a hardware address on the adapter's own subnets count, never the router.
std::vector<NewDevice> newHosts(const std::vector<NeighbourEntry>& record,
                                const std::vector<NeighbourEntry>& now, const LanFacts& lan);

// Among `closestFirst`, those that answered HTTP, in that order, at most `limit`.
std::vector<NewDevice> chooseOffers(const std::vector<NewDevice>& closestFirst,
                                    const std::set<std::uint32_t>& answeredHttp,
                                    std::size_t limit = maxNewDeviceOffers);

// The offer as the waiting dialog says it.
QString newDeviceSentence(const QString& address);

// The router (default gateway) that the adapter's default route goes through; absent when it
// has none or this platform cannot say.
std::optional<std::uint32_t> routerOn(const Adapter& adapter);

// Lives on the UI thread, as the finder does: quick table reads, non-blocking sends and
// asynchronous HTTP checks.
class NewDeviceSearch : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        searched, // the offers may be empty
        refused, // the adapter may not carry LAN datagrams (a VPN, ...): nothing was sent
        noSubnet, // the adapter has no IPv4 address
    };
    Q_ENUM(Outcome)

    struct Services
    {
        // The clock, table, HTTP check, sockets, budget and timing of the finder's sweep.
        ControllerFinder::Services sweep;
        std::function<std::optional<std::uint32_t>(const Adapter&)> router;
        // HTTP checks at once; each is bounded in time by the checker.
        int parallelChecks = 4;
    };

    // The system's services, the process's sweep budget among them.
    explicit NewDeviceSearch(QObject* parent = nullptr);
    NewDeviceSearch(Services services, QObject* parent = nullptr);
    ~NewDeviceSearch() override;

    // Remembers the hosts that the adapter's neighbour table knows now; a search after it offers
    // only hosts that were not among them, on that adapter.
    void recordBaseline(const Adapter& adapter);
    bool hasBaseline() const { return m_baseline.has_value(); }
    const std::vector<NeighbourEntry>& baseline() const;

    // A search on the recorded adapter (or on `adapter` when nothing was recorded: then every
    // host but the router is new). With a record, `adapter` gives the recorded adapter's
    // addresses as they are now (a PC back on its network may hold another lease); another
    // adapter is ignored. Ends one that runs; `finished` follows, never inside this call.
    void search();
    void search(const Adapter& adapter);
    // Ends the search; no signal of it follows.
    void cancel();
    bool running() const { return m_phase != Phase::idle; }

signals:
    void finished(const QList<pc_network::NewDevice>& offers,
                  pc_network::NewDeviceSearch::Outcome outcome);

private:
    enum class Phase { idle, starting, sweep, lateAnswers, checks };

    void stop();
    void tick();
    void startChecks();
    void checkMore();
    void onChecked(std::uint64_t run, std::uint32_t address, bool answered);
    void finish(Outcome outcome);

    Services m_services;
    QTimer m_timer;
    std::optional<std::vector<NeighbourEntry>> m_baseline;
    Adapter m_adapter;
    std::uint64_t m_run = 0;
    Phase m_phase = Phase::idle;
    std::optional<SweepPlan> m_plan;
    std::unique_ptr<SweepPacer> m_pacer;
    std::vector<std::unique_ptr<ProbeSender>> m_senders;
    std::int64_t m_checksAt = 0;
    LanFacts m_lan;
    std::vector<NewDevice> m_candidates; // closest first
    std::size_t m_nextCheck = 0;
    int m_checking = 0;
    std::map<std::uint32_t, bool> m_verdicts;
};

} // namespace pc_network

Q_DECLARE_METATYPE(pc_network::NewDevice)
