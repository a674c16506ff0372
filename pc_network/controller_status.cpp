// The controller's status at its stored address.
#include "controller_status.h"

#include "route_lookup.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pc_network {

namespace {

QString styledAddress(const QString& address, NameStyle style)
{
    return styledName(address, style);
}

// Dotted decimal with four parts, each 0 to 255 without leading zeros: inet_aton's shorter and
// octal forms are not what a user means by an address.
std::optional<std::uint32_t> dottedQuad(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(0|[1-9][0-9]{0,2})\.(0|[1-9][0-9]{0,2})\.(0|[1-9][0-9]{0,2})\.(0|[1-9][0-9]{0,2})$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::uint32_t address = 0;
    for (int part = 1; part <= 4; ++part) {
        const int value = match.capturedView(part).toInt();
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | std::uint32_t(value);
    }
    return address;
}

// Letters, digits and hyphens in labels of at most 63, joined by dots, at most 253 in all; not
// all digits and dots (that would be a malformed address).
bool hostName(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\.?$)"));
    static const QRegularExpression numeric(QStringLiteral(R"(^[0-9.]+$)"));
    return pattern.match(text).hasMatch() && !numeric.match(text).hasMatch();
}

// Runs `result` on the main thread, where the check lives; dropped when the check has gone.
template <typename Function>
void backOnMainThread(QPointer<ControllerCheck> check, Function function)
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [check, function = std::move(function)]() mutable {
            if (check)
                function(*check);
        },
        Qt::QueuedConnection);
}

// Host-name lookups for every check of the process, one at a time on a thread of their own. A
// lookup whose DNS server does not answer blocks for many seconds and cannot be stopped, so
// they must not pile up on a shared pool: a check that starts again for the same name joins the
// lookup that runs or waits; otherwise it waits in line with at most one lookup per check (its
// newer one replaces it), and a lookup nobody waits for any more is dropped before it starts.
class NameLookups
{
public:
    using Resolve = std::function<std::optional<std::uint32_t>(const QString&)>;
    // Called on the lookup thread.
    using Done = std::function<void(std::optional<std::uint32_t>)>;

    // Never destroyed: its thread may still be inside a lookup when the process ends.
    static NameLookups& instance()
    {
        static NameLookups* const lookups = new NameLookups;
        return *lookups;
    }

    void lookUp(const void* owner, const QString& name, Resolve resolve, Done done)
    {
        const std::lock_guard lock(m_mutex);
        cancelLocked(owner);
        if (m_running && m_running->owner == owner && m_running->name == name) {
            m_running->waiters.push_back({owner, std::move(done)});
            return;
        }
        for (Lookup& queued : m_queue) {
            if (queued.owner == owner && queued.name == name) {
                queued.waiters.push_back({owner, std::move(done)});
                return;
            }
        }
        m_queue.push_back({owner, name, std::move(resolve), {{owner, std::move(done)}}});
        if (!m_threadRunning) {
            // It waits for the lock held here; a thread that cannot be made leaves the flag
            // down for the next try.
            std::thread worker([this] { run(); });
            m_threadRunning = true;
            worker.detach();
        }
    }

    // No answer reaches `owner` any more.
    void cancel(const void* owner)
    {
        const std::lock_guard lock(m_mutex);
        cancelLocked(owner);
    }

private:
    struct Waiter
    {
        const void* owner;
        Done done;
    };
    struct Lookup
    {
        const void* owner; // whose resolver it uses: only its own checks join it
        QString name;
        Resolve resolve;
        std::vector<Waiter> waiters;
    };

    void cancelLocked(const void* owner)
    {
        auto drop = [owner](std::vector<Waiter>& waiters) {
            waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                         [owner](const Waiter& w) { return w.owner == owner; }),
                          waiters.end());
        };
        if (m_running)
            drop(m_running->waiters);
        for (Lookup& queued : m_queue)
            drop(queued.waiters);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                     [](const Lookup& l) { return l.waiters.empty(); }),
                      m_queue.end());
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_queue.empty()) {
            m_running = std::move(m_queue.front());
            m_queue.pop_front();
            const QString name = m_running->name;
            const Resolve resolve = m_running->resolve;
            lock.unlock();
            std::optional<std::uint32_t> address;
            try {
                address = resolve ? resolve(name) : std::nullopt;
            } catch (...) {
                // A lookup that fails says what one without an answer says.
            }
            lock.lock();
            std::vector<Waiter> waiters = std::move(m_running->waiters);
            m_running.reset();
            lock.unlock();
            for (const Waiter& waiter : waiters)
                waiter.done(address);
            lock.lock();
        }
        m_threadRunning = false;
    }

    std::mutex m_mutex;
    std::optional<Lookup> m_running;
    std::deque<Lookup> m_queue;
    bool m_threadRunning = false;
};

} // namespace

QString ControllerStatus::sentence(NameStyle style) const
{
    const QString at = styledAddress(address, style);
    switch (kind) {
    // Fixed texts, matched by tests and readers of the tool's output: do not reword.
    case Kind::checking: return QStringLiteral("Checking %1\u2026").arg(at);
    case Kind::answers: return QStringLiteral("Controller answers at %1").arg(at);
    case Kind::webPage:
        return QStringLiteral(
                   "A web page answers at %1; this PC cannot tell whether it is the controller.")
            .arg(at);
    case Kind::anotherDevice:
        return QStringLiteral("Another device answers at %1: the controller has moved.").arg(at);
    case Kind::noAnswer: return QStringLiteral("No answer from the controller at %1.").arg(at);
    case Kind::unconfirmed:
        return QStringLiteral("Something answers at %1, but this PC cannot tell whether it is "
                              "the controller.")
            .arg(at);
    // The card builds "http://" + the stored text + "/" whatever it is: say what that opens.
    case Kind::notOpenable:
        return QStringLiteral("The card opens http://%1/, which does not lead to a controller: "
                              "correct the address in Settings.")
            .arg(at);
    case Kind::unresolved:
        return QStringLiteral("The name %1 is not known on this network.").arg(at);
    case Kind::noRoute:
        return QStringLiteral("No network connection of this PC leads to %1.").arg(at);
    case Kind::refused: return refusal ? refusal->sentence(style) : QString();
    }
    return {};
}

ControllerStatus::Kind judgeControllerStatus(bool answered, const std::optional<MacAddress>& entry,
                                             const std::optional<MacAddress>& bssid)
{
    using Kind = ControllerStatus::Kind;
    if (!answered)
        return Kind::noAnswer;
    if (!bssid)
        return Kind::webPage;
    if (!entry)
        return Kind::unconfirmed;
    return *entry == *bssid ? Kind::answers : Kind::anotherDevice;
}

CheckTarget checkTarget(const QString& stored)
{
    if (const std::optional<std::uint32_t> address = dottedQuad(stored)) {
        if (!usableControllerAddress(*address))
            return {};
        return {CheckTarget::Kind::ipv4, *address};
    }
    if (hostName(stored))
        return {CheckTarget::Kind::hostName, 0};
    return {};
}

ControllerCheck::Services ControllerCheck::systemServices()
{
    Services services;
    services.kernelView = &kernelViewTowards;
    services.http = std::make_unique<NetworkHttpChecker>(2000);
    services.table = std::shared_ptr<NeighbourTable>(systemNeighbourTable());
    services.resolve = [](const QString& name) -> std::optional<std::uint32_t> {
        const QHostInfo info = QHostInfo::fromName(name);
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toIPv4Address();
        }
        return std::nullopt;
    };
    return services;
}

ControllerCheck::ControllerCheck(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{}

ControllerCheck::~ControllerCheck()
{
    cancel();
}

void ControllerCheck::start(const QString& stored, const std::optional<MacAddress>& bssid)
{
    cancel();
    const std::uint64_t run = m_run;
    m_running = true;
    m_stored = stored;
    m_bssid = bssid;

    const CheckTarget target = checkTarget(stored);
    if (target.kind == CheckTarget::Kind::notOpenable) {
        // Later, like every other outcome: a caller may connect after start().
        backOnMainThread(this, [run](ControllerCheck& check) {
            ControllerStatus status;
            status.kind = ControllerStatus::Kind::notOpenable;
            status.address = check.m_stored;
            check.finish(run, status);
        });
        return;
    }

    if (target.kind == CheckTarget::Kind::ipv4) {
        findWay(run, target.address);
        return;
    }
    NameLookups::instance().lookUp(
        this, stored, m_services.resolve,
        [self = QPointer<ControllerCheck>(this), run](std::optional<std::uint32_t> address) {
            backOnMainThread(
                self, [run, address](ControllerCheck& check) { check.onResolved(run, address); });
        });
}

void ControllerCheck::onResolved(std::uint64_t run, std::optional<std::uint32_t> address)
{
    if (run != m_run)
        return;
    if (!address || !usableControllerAddress(*address)) {
        ControllerStatus status;
        status.address = m_stored;
        status.kind =
            address ? ControllerStatus::Kind::notOpenable : ControllerStatus::Kind::unresolved;
        finish(run, status);
        return;
    }
    findWay(run, *address);
}

void ControllerCheck::findWay(std::uint64_t run, std::uint32_t target)
{
    // The kernel is asked over netlink: not on the caller's thread.
    QThreadPool::globalInstance()->start([self = QPointer<ControllerCheck>(this), run,
                                          stored = m_stored, target,
                                          kernelView = m_services.kernelView]() {
        ControllerStatus early;
        early.address = stored;
        std::optional<std::uint32_t> address;
        int interfaceIndex = 0;
        const KernelView view = kernelView(target);
        const SearchDecision decision = decideSearchAdapter(target, view);
        if (!view.routeAdapter) {
            early.kind = ControllerStatus::Kind::noRoute;
        } else if (!decision.adapter || decision.adapter->index != view.routeAdapter->index) {
            // The request would follow the route, whatever adapter the search would take.
            Refusal refusal;
            if (decision.refusal && !decision.adapter) {
                refusal = *decision.refusal;
            } else {
                refusal.kind = Refusal::Kind::throughRefused;
                refusal.adapter = *view.routeAdapter;
                refusal.towards = target;
                refusal.search = true;
            }
            early.kind = ControllerStatus::Kind::refused;
            early.refusal = refusal;
        } else {
            address = target;
            interfaceIndex = view.routeAdapter->index;
        }
        backOnMainThread(self, [run, address, early, interfaceIndex](ControllerCheck& check) {
            check.onWay(run, address, early, interfaceIndex);
        });
    });
}

void ControllerCheck::onWay(std::uint64_t run, std::optional<std::uint32_t> address,
                            const ControllerStatus& early, int interfaceIndex)
{
    if (run != m_run)
        return;
    if (!address) {
        finish(run, early);
        return;
    }
    m_services.http->check(QHostAddress(*address),
                           [this, run, target = *address, interfaceIndex](bool answered) {
                               onAnswer(run, target, interfaceIndex, answered);
                           });
}

void ControllerCheck::onAnswer(std::uint64_t run, std::uint32_t address, int interfaceIndex,
                               bool answered)
{
    if (run != m_run)
        return;
    if (!answered || !m_bssid) {
        ControllerStatus status;
        status.address = m_stored;
        status.kind = judgeControllerStatus(answered, std::nullopt, m_bssid);
        finish(run, status);
        return;
    }
    // The answer has just filled the entry: which hardware address holds the address now.
    QThreadPool::globalInstance()->start([self = QPointer<ControllerCheck>(this), run, address,
                                          interfaceIndex, table = m_services.table]() {
        std::optional<MacAddress> entry;
        for (const NeighbourEntry& neighbour : table->read(interfaceIndex)) {
            if (neighbour.address == address && holdsHardwareAddress(neighbour))
                entry = neighbour.mac;
        }
        backOnMainThread(self, [run, entry](ControllerCheck& check) {
            ControllerStatus status;
            status.address = check.m_stored;
            status.kind = judgeControllerStatus(true, entry, check.m_bssid);
            check.finish(run, status);
        });
    });
}

void ControllerCheck::finish(std::uint64_t run, ControllerStatus status)
{
    if (run != m_run)
        return;
    ++m_run;
    m_running = false;
    emit finished(status);
}

void ControllerCheck::cancel()
{
    ++m_run;
    m_running = false;
    NameLookups::instance().cancel(this);
    if (m_services.http)
        m_services.http->cancelAll();
}

} // namespace pc_network
