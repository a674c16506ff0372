// "Does the controller still answer at the stored address?": an HTTP check of that address and,
// once it answers, the neighbour entry that says which hardware address answered, judged against
// the controller's stored BSSID.
#pragma once

#include "http_check.h"
#include "lan_route.h"
#include "neighbour_table.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pc_network {

struct ControllerStatus
{
    enum class Kind {
        // A check of the address runs: nothing is known yet.
        checking,
        answers, // with the stored BSSID in the neighbour entry
        // A web page answers, but no BSSID is stored to tell the controller from any other
        // web server (a printer, a router).
        webPage,
        anotherDevice, // the address answers with another hardware address
        noAnswer,
        // Something answers, but no neighbour entry names its hardware address (an address
        // behind a router): it cannot be told apart from the controller.
        unconfirmed,
        // The stored text is neither an IPv4 address nor a host name the card can open.
        notOpenable,
        // The name does not resolve to an IPv4 address.
        unresolved,
        // No adapter of this PC leads to the address.
        noRoute,
        // The way to the address leads through an adapter that may not carry it (a VPN).
        refused,
    };
    Kind kind = Kind::noAnswer;
    QString address; // as stored
    std::optional<Refusal> refusal; // refused

    // The status as one sentence; the address and any adapter name are isolated in the `isolated`
    // style (plain for console lines, which escape them).
    QString sentence(NameStyle style) const;
    bool answers() const { return kind == Kind::answers; }
    // The controller may have moved: a search for its hardware address can bring it back.
    bool mayHaveMoved() const { return kind == Kind::anotherDevice || kind == Kind::noAnswer; }

    friend bool operator==(const ControllerStatus&, const ControllerStatus&) = default;
};

// The judgement of an HTTP answer and the hardware address in the neighbour entry for the address
// (read after the answer; absent: no entry), against the stored BSSID (absent: none stored, and
// an answer says only that a web page answers).
ControllerStatus::Kind judgeControllerStatus(bool answered, const std::optional<MacAddress>& entry,
                                             const std::optional<MacAddress>& bssid);

// What the stored text names: an IPv4 address in dotted decimal, a host name, or neither (a
// pasted URL, blanks, the empty text), when no request is made.
struct CheckTarget
{
    enum class Kind { ipv4, hostName, notOpenable };
    Kind kind = Kind::notOpenable;
    std::uint32_t address = 0; // ipv4
};
CheckTarget checkTarget(const QString& stored);

// One check at a time; a new start() ends the one that runs. The kernel's view and the neighbour
// read run on the thread pool, a host name's lookup on the process's one lookup thread (a new
// start for the same name joins the lookup that runs; a cancelled one is dropped before it
// starts), the HTTP check on the caller's thread without blocking it: the caller's thread only
// starts them and takes their results.
class ControllerCheck : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        // The adapter towards an address and every adapter, as the kernel says now.
        std::function<KernelView(std::uint32_t)> kernelView;
        std::unique_ptr<HttpChecker> http;
        std::shared_ptr<NeighbourTable> table;
        // The first IPv4 address of a host name; absent when it has none.
        std::function<std::optional<std::uint32_t>(const QString&)> resolve;
    };

    // The system's services: the kernel, an HTTP check without proxy that gives up after 2 s,
    // the system's neighbour table and name lookup.
    static Services systemServices();

    explicit ControllerCheck(Services services, QObject* parent = nullptr);
    ~ControllerCheck() override;

    void start(const QString& stored, const std::optional<MacAddress>& bssid);
    // No signal of the running check follows.
    void cancel();
    bool running() const { return m_running; }

signals:
    void finished(const pc_network::ControllerStatus& status);

private:
    void onResolved(std::uint64_t run, std::optional<std::uint32_t> address);
    void findWay(std::uint64_t run, std::uint32_t address);
    void onWay(std::uint64_t run, std::optional<std::uint32_t> address,
               const ControllerStatus& early, int interfaceIndex);
    void onAnswer(std::uint64_t run, std::uint32_t address, int interfaceIndex, bool answered);
    void finish(std::uint64_t run, ControllerStatus status);

    Services m_services;
    std::uint64_t m_run = 0;
    bool m_running = false;
    QString m_stored;
    std::optional<MacAddress> m_bssid;
};

} // namespace pc_network
