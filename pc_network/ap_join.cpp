// The join of the controller's network and the way back. The scan, the join and each snapshot
// run on the shared worker pool; the undo runs on Qt's global pool, which the application waits
// for at its very end, so that a way back started while the app closes still runs to its end.
#include "ap_join.h"

#include "worker_pool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <utility>

namespace pc_network {

namespace {

// The name as text for the sentences; comparisons with an SSID use the raw bytes of
// controllerNetworkName instead.
const QString networkName = QString::fromLatin1(controllerNetworkName);

// Lets a system message stand inside a sentence that brings its own punctuation: "Denied... "
// becomes "Denied". A reason made of dots alone becomes empty, and the callers then leave out the
// colon as well.
QString withoutFullStop(QString reason)
{
    reason = reason.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

QString minutesSentence(int minutes)
{
    if (minutes <= 0)
        return QStringLiteral("Less than a minute of the controller's 5 is left.");
    if (minutes == 1)
        return QStringLiteral("1 minute of the controller's 5 is left.");
    return QStringLiteral("%1 minutes of the controller's 5 are left.").arg(minutes);
}

// Runs `work` on the shared pool and hands its result to `done` on the UI thread, unless
// `owner` is gone by then.
template <typename Result, typename Work, typename Done>
void offThread(QObject* owner, Work work, Done done)
{
    // The worker carries this pointer but does not test it. The test happens on the UI thread,
    // where the owner is also destroyed, so the owner cannot vanish between the test and the call.
    QPointer<QObject> guard(owner);
    zel_common::WorkerPool::shared().start(std::unique_ptr<QRunnable>(
        QRunnable::create([guard, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work();
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            // The call is addressed to the application and not to the owner, because the owner may
            // be destroyed while the worker is still running.
            QMetaObject::invokeMethod(
                application,
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        })));
}

// A self-contained copy of what has to be undone, so it can run after the ApJoin is gone. An empty
// optional means that step is not wanted.
struct UndoJob
{
    std::optional<TemporaryJoin> leave;
    std::optional<HandBack> handBack;
    QByteArray home;
};

struct UndoResult
{
    // Starts as true so that a job without a leave step does not look like a failed leave.
    bool left = true;
    bool handedBack = false;
    bool handBackFailed = false;
};

// Blocks until both system calls have answered, so it belongs on a worker thread; `report` is
// called on that same thread. The leave comes before the hand-back, and a failed leave does not
// stop the hand-back from being tried.
UndoResult runUndo(NetworkActions& actions, const UndoJob& job,
                   const std::function<void(const QString&)>& report)
{
    UndoResult result;
    if (job.leave) {
        const ActionResult left = actions.leave(*job.leave);
        result.left = left.ok();
        if (!left.ok() && report)
            report(leaveFailureSentence(left.error));
    }
    if (job.handBack) {
        const ActionResult back = actions.handBack(*job.handBack);
        // Both flags stay false when no hand-back was asked for, which keeps "nothing to do" apart
        // from "failed".
        result.handedBack = back.ok();
        result.handBackFailed = !back.ok();
        if (!back.ok() && report)
            report(returnFailureSentence(job.home, back.error));
    }
    return result;
}

} // namespace

// An access point without an id is skipped even if its name matches. With strengths 40, 70 and 70
// the second one is returned, as only a strictly greater strength replaces the choice.
std::optional<HeardAccessPoint> controllerAccessPoint(const WifiScan& scan)
{
    std::optional<HeardAccessPoint> strongest;
    for (const HeardAccessPoint& heard : scan.heard) {
        if (heard.ssid != controllerNetworkName || heard.id.isEmpty())
            continue;
        // The first of equals: the system's own order breaks ties.
        if (!strongest || heard.strength > strongest->strength)
            strongest = heard;
    }
    return strongest;
}

bool onControllerNetwork(const NetworkSnapshot& snapshot, std::uint32_t controller)
{
    if (!snapshot.wifi || !snapshot.wifi->connected || snapshot.wifi->ssid != controllerNetworkName)
        return false;
    for (const Ipv4Interface& ipv4 : snapshot.wifi->adapter.ipv4) {
        // A prefix of 0 or 32 holds no neighbour to talk to.
        if (ipv4.prefixLength < 1 || ipv4.prefixLength > 31 || ipv4.address == controller)
            continue;
        // A prefix of 24 shifts by 8 and gives 0xFFFFFF00, so two addresses that differ only in
        // the last byte match. The range check above also keeps the shift below 32, where it would
        // be undefined.
        const std::uint32_t mask = ~std::uint32_t(0) << (32 - ipv4.prefixLength);
        if ((ipv4.address & mask) == (controller & mask))
            return true;
    }
    return false;
}

std::optional<HandBack> handBackBefore(const std::optional<WifiConnection>& before)
{
    // Handing back to the controller's own network would rejoin the very network being left, so
    // that case counts as having no way back.
    if (!before || before->device.isEmpty() || before->connection.isEmpty()
        || before->ssid == controllerNetworkName)
        return std::nullopt;
    return handBackFor(*before);
}

int minutesLeft(std::chrono::milliseconds sinceJoin)
{
    // At the join 300,000 ms are left; less 1 ms that is 4 whole minutes. After 60,000 ms the
    // result is 3, so the number drops exactly on the minute, when the minute timer is due.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(controllerNetworkTime) - sinceJoin;
    if (left <= std::chrono::milliseconds::zero())
        return 0;
    // Whole minutes that are surely still there: never "5" once the join has been asked for,
    // as the controller's minutes began before it.
    return int(std::chrono::duration_cast<std::chrono::minutes>(left - std::chrono::milliseconds(1))
                   .count());
}

// Without a join nothing is undone, whatever the way out. For noAddress with a join but no
// recorded hand-back the result is leave true, handBack false, announce true.
ApJoinUndo undoFor(ApJoinWayOut wayOut, bool joinMade, bool handBackRecorded)
{
    if (wayOut == ApJoinWayOut::joinRefused || !joinMade)
        return {};
    return {true, handBackRecorded, wayOut != ApJoinWayOut::leftScreen};
}

QString apJoinSentence(ApJoinOutcome outcome, const ApJoinWords& words)
{
    switch (outcome) {
    case ApJoinOutcome::noWifi:
        return QStringLiteral("This PC's WiFi adapter cannot be asked to scan. Press Connect and "
                              "join %1 by hand.")
            .arg(networkName);
    case ApJoinOutcome::notInRange:
        return QStringLiteral("ZEL_RM318_Temp is not in range: check that the controller's screen "
                              "says AP Mode, then try again.");
    case ApJoinOutcome::refused: {
        // The two-argument arg() below fills both places in one pass, so a "%1" inside the
        // system's own words is not replaced.
        const QString said = withoutFullStop(words.reason);
        return QStringLiteral("The system did not join %1%2. Press Connect and join it by hand.")
            .arg(networkName, said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    }
    case ApJoinOutcome::joined:
        return QStringLiteral("This PC is on ZEL_RM318_Temp. Finish the setup in your browser, "
                              "then press Back to my network. ")
               + minutesSentence(words.minutesLeft);
    case ApJoinOutcome::returned: {
        // Without backOn the sentence claims only that the PC left, not where it is now.
        QString where = words.backOn ? QStringLiteral("This PC is back on %1.").arg(*words.backOn)
                                     : QStringLiteral("This PC has left %1.").arg(networkName);
        switch (words.wayOut) {
        // Returns early: the closing text about the controller joining the home network does not
        // fit when the PC never got an address there.
        case ApJoinWayOut::noAddress:
            return QStringLiteral("%1 gave this PC no address within 30 seconds. ").arg(networkName)
                   + where + QStringLiteral(" Try again, or press Connect and join it by hand.");
        case ApJoinWayOut::networkGone:
            where = QStringLiteral("%1 has closed. ").arg(networkName) + where;
            break;
        default: break;
        }
        return where
               + QStringLiteral(" The controller now joins your home network with an address "
                                "this app does not know yet: \"Find new devices\" finds it, "
                                "here or on the home screen.");
    }
    }
    return {};
}

QString leaveFailureSentence(const QString& reason)
{
    const QString said = withoutFullStop(reason);
    return QStringLiteral("This PC could not leave %1%2; choose your own network in the system's "
                          "WiFi settings.")
        .arg(networkName, said.isEmpty() ? QString() : QStringLiteral(": ") + said);
}

// An empty home, for a PC that had no WiFi connection before, reads as "its own network".
QString returnFailureSentence(const QByteArray& home, const QString& reason)
{
    const QString said = withoutFullStop(reason);
    return QStringLiteral("This PC could not go back to %1%2; choose it in the system's WiFi "
                          "settings.")
        .arg(home.isEmpty() ? QStringLiteral("its own network") : QString::fromUtf8(home),
             said.isEmpty() ? QString() : QStringLiteral(": ") + said);
}

// The state of one attempt, held by ApJoin and by the worker that makes the join. Whichever of
// them comes last can still find the join here and undo it.
struct ApJoin::Flight
{
    // Guards the fields below, which the UI thread and the join's worker both use.
    QMutex mutex;
    // The owner is gone: a join answered now is undone by the worker that made it.
    bool abandoned = false;
    // Filled by the worker when the system accepts the join, and emptied by take().
    std::optional<TemporaryJoin> join;
    std::optional<HandBack> handBack;
    QByteArray home;

    // Once: what it returns is cleared, so that no step runs twice.
    UndoJob take(ApJoinWayOut wayOut)
    {
        // Held over the decision and the clearing together, so two threads calling take() at once
        // cannot both receive the same join.
        const QMutexLocker lock(&mutex);
        const ApJoinUndo undo = undoFor(wayOut, join.has_value(), handBack.has_value());
        UndoJob job;
        job.home = home;
        const bool refused = wayOut == ApJoinWayOut::joinRefused;
        if (undo.leave)
            job.leave = std::exchange(join, std::nullopt);
        if (undo.handBack)
            job.handBack = std::exchange(handBack, std::nullopt);
        // A join still under way keeps its way back for whoever sees its answer.
        if (refused)
            handBack.reset();
        return job;
    }
};

namespace {

// For undos whose end nobody waits for: failures go to `report` and nothing is sent to the UI. An
// empty job returns at once, so callers need not check what take() gave them.
void startUndo(std::shared_ptr<NetworkActions> actions, UndoJob job,
               std::function<void(const QString&)> report)
{
    if (!job.leave && !job.handBack)
        return;
    QThreadPool::globalInstance()->start(
        [actions = std::move(actions), job = std::move(job), report = std::move(report)] {
            runUndo(*actions, job, report);
        });
}

} // namespace

ApJoin::ApJoin(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    connect(&m_pollTimer, &QTimer::timeout, this, &ApJoin::poll);
    // Single shot because the timer is set anew for each tick, with the time that remains to the
    // next full minute.
    m_minuteTimer.setSingleShot(true);
    connect(&m_minuteTimer, &QTimer::timeout, this, [this] {
        if (m_state != State::joined)
            return;
        m_words.minutesLeft = minutesLeft(std::chrono::milliseconds(m_since.elapsed()));
        emit changed();
        const qint64 minute = 60'000;
        // After 125,000 ms the remainder is 5,000, so the next tick comes in 55,000 ms. Measuring
        // from m_since each time keeps a late tick from delaying all later ones.
        m_minuteTimer.start(int(minute - m_since.elapsed() % minute));
    });
}

ApJoin::~ApJoin()
{
    // Whoever listens may be going away with this object.
    blockSignals(true);
    // No start() has got as far as making an attempt, so there is nothing to undo.
    if (!m_flight)
        return;
    {
        const QMutexLocker lock(&m_flight->mutex);
        // Must be set before take(). If take() came first, the worker could store its join just
        // after it, still read false here, and leave the PC on the controller's network.
        m_flight->abandoned = true;
    }
    // Gives an empty job while the join is unanswered; the worker then sees `abandoned` and undoes
    // it. If wayOut() already took the steps, the job is empty too.
    startUndo(m_services.actions, m_flight->take(ApJoinWayOut::leftScreen),
              m_services.reportFailure);
}

void ApJoin::setState(State state)
{
    // The timers are stopped before the check for an unchanged state, so they stop even when the
    // state stays the same.
    if (state != State::waitingForAddress && state != State::joined)
        m_pollTimer.stop();
    if (state != State::joined)
        m_minuteTimer.stop();
    if (state == m_state)
        return;
    // Changed before the signal, so listeners read the new state. Callers likewise fill m_words
    // before they call setState(), because sentence() may be asked for from within changed().
    m_state = state;
    emit changed();
}

bool ApJoin::busy() const
{
    return m_state == State::scanning || m_state == State::joining
           || m_state == State::waitingForAddress || m_state == State::leaving;
}

bool ApJoin::canGoBack() const
{
    return m_state == State::joining || m_state == State::waitingForAddress
           || m_state == State::joined;
}

void ApJoin::start()
{
    // busy() does not include joined, so that state is tested on its own; a second start there
    // would replace the flight that holds the way back.
    if (!m_services.actions || busy() || m_state == State::joined)
        return;
    // A new flight for each attempt, so no join or hand-back of an earlier one can be taken by
    // mistake.
    m_flight = std::make_shared<Flight>();
    m_home.reset();
    m_words = {};
    setState(State::scanning);
    const std::shared_ptr<NetworkActions> actions = m_services.actions;
    using Scanned = std::pair<std::optional<WifiConnection>, std::optional<WifiScan>>;
    offThread<Scanned>(
        this,
        [actions] {
            // The way back is read first, before anything changes.
            std::optional<WifiConnection> before = actions->wifiConnection();
            return Scanned{std::move(before), actions->scanWifi()};
        },
        [this](Scanned scanned) { onScanned(scanned.first, scanned.second); });
}

void ApJoin::onScanned(const std::optional<WifiConnection>& before,
                       const std::optional<WifiScan>& scan)
{
    if (m_state != State::scanning)
        return;
    // A failed scan and a scan without a device end alike. Nothing has been changed yet, so
    // neither this end nor notInRange needs an undo.
    if (!scan || scan->device.isEmpty()) {
        setState(State::noWifi);
        return;
    }
    const std::optional<HeardAccessPoint> target = controllerAccessPoint(*scan);
    if (!target) {
        setState(State::notInRange);
        return;
    }
    {
        const QMutexLocker lock(&m_flight->mutex);
        m_flight->handBack = handBackBefore(before);
        // The flight's home serves the failure sentence and is kept even without a hand-back.
        // m_home is set only with one, because sentence() uses it to say where the PC is back.
        m_flight->home = before ? before->ssid : QByteArray();
        if (m_flight->handBack)
            m_home = before->ssid;
    }
    setState(State::joining);
    // Emitted before the work is queued, so directly connected slots finish while the join has not
    // yet been asked for.
    emit joinStarting();
    const std::shared_ptr<NetworkActions> actions = m_services.actions;
    const std::shared_ptr<Flight> flight = m_flight;
    const auto report = m_services.reportFailure;
    offThread<JoinResult>(
        this,
        [actions, flight, report, device = scan->device, target = *target] {
            JoinResult result = actions->joinOpen(device, controllerNetworkName, target);
            bool abandoned = false;
            {
                // Storing the join and reading `abandoned` share one lock. Either the destructor
                // finds the join in the flight, or this worker sees that the owner is gone; if
                // both happen, the first take() gets the job.
                const QMutexLocker lock(&flight->mutex);
                if (result.ok())
                    flight->join = result.join;
                abandoned = flight->abandoned;
            }
            // The screen went while the system joined: nobody else will undo it.
            if (abandoned && result.ok())
                startUndo(actions, flight->take(ApJoinWayOut::leftScreen), report);
            return result;
        },
        [this](const JoinResult& result) { onJoinAnswered(result); });
}

void ApJoin::onJoinAnswered(const JoinResult& result)
{
    // The undo could not start when Back was pressed, as there was no join to leave yet. A success
    // is undone now; a refusal goes back to idle.
    if (m_state == State::leaving) {
        // "Back to my network" came while the system joined.
        wayOut(result.ok() ? ApJoinWayOut::backToMyNetwork : ApJoinWayOut::joinRefused);
        return;
    }
    if (m_state != State::joining)
        return;
    if (!result.ok()) {
        // Called for its side effect: it drops the recorded hand-back. The job it returns is
        // empty.
        m_flight->take(ApJoinWayOut::joinRefused);
        m_words.reason = result.error;
        setState(State::refused);
        return;
    }
    // Both the address wait and the minutes are counted from here, so this must run before poll(),
    // whose answer reads the elapsed time.
    m_since.start();
    setState(State::waitingForAddress);
    m_pollTimer.start(m_services.timing.poll);
    // The first reading is asked for at once instead of after a full timer interval.
    poll();
}

void ApJoin::poll()
{
    // One reading at a time: ticks that fall into a slow one are skipped. The flag needs no lock
    // because it is set and cleared on the UI thread.
    if (m_reading)
        return;
    // Without a source nothing is ever seen on the network: the wait still ends.
    if (!m_services.source) {
        onSnapshot(NetworkSnapshot{});
        return;
    }
    m_reading = true;
    const std::shared_ptr<NetworkSource> source = m_services.source;
    offThread<NetworkSnapshot>(
        this, [source] { return source->read(); },
        [this](const NetworkSnapshot& snapshot) {
            m_reading = false;
            onSnapshot(snapshot);
        });
}

// The state decides what a snapshot means: while waiting it can complete the join or end the wait,
// once joined it can show the network gone. In other states a late answer is ignored.
void ApJoin::onSnapshot(const NetworkSnapshot& snapshot)
{
    const bool on = onControllerNetwork(snapshot, m_services.controller);
    if (m_state == State::waitingForAddress) {
        if (on) {
            m_words.minutesLeft = minutesLeft(std::chrono::milliseconds(m_since.elapsed()));
            setState(State::joined);
            // Restarts the running timer with the slower interval for watching, 3 seconds instead
            // of 1 by default.
            m_pollTimer.start(m_services.timing.watch);
            const qint64 minute = 60'000;
            // With 12,000 ms gone since the join, the first tick comes after 48,000 ms.
            m_minuteTimer.start(int(minute - m_since.elapsed() % minute));
            emit joined();
        } else if (m_since.elapsed() >= m_services.timing.addressWait.count()) {
            // Tested only when a snapshot arrives, so the wait can run a little over its limit. An
            // address seen in that same snapshot still wins.
            wayOut(ApJoinWayOut::noAddress);
        }
        return;
    }
    // A snapshot that could not be read says nothing about the network.
    if (m_state == State::joined && snapshot.read && !on)
        wayOut(ApJoinWayOut::networkGone);
}

void ApJoin::backToMyNetwork()
{
    if (m_state == State::joining) {
        // The join's answer finishes this.
        m_words.wayOut = ApJoinWayOut::backToMyNetwork;
        // The request to the system is not cancelled. Leaving the joining state makes
        // onJoinAnswered() choose the way out instead of starting the wait.
        setState(State::leaving);
        return;
    }
    if (m_state == State::waitingForAddress || m_state == State::joined)
        wayOut(ApJoinWayOut::backToMyNetwork);
}

void ApJoin::wayOut(ApJoinWayOut way)
{
    // Taken on the UI thread before the work is queued, so a destructor that runs meanwhile finds
    // the flight empty and does not start the same undo again.
    const UndoJob job = m_flight->take(way);
    m_words.wayOut = way;
    m_backOnHome = false;
    if (way == ApJoinWayOut::joinRefused) {
        // Back was pressed and the system refused the join after all: nothing changed.
        setState(State::idle);
        return;
    }
    // Also stops both timers, so no new reading is started while the PC is on its way back.
    setState(State::leaving);
    const std::shared_ptr<NetworkActions> actions = m_services.actions;
    const auto report = m_services.reportFailure;
    QPointer<ApJoin> guard(this);
    // The job, the actions and the report are copied in, so the undo runs to its end without this
    // object; `guard` is needed only for the answer.
    QThreadPool::globalInstance()->start([guard, actions, job, report] {
        const UndoResult result = runUndo(*actions, job, report);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [guard, result] {
                if (!guard || guard->m_state != State::leaving)
                    return;
                // The home network is named on the screen only when the system accepted the
                // hand-back. Set before setState(), whose signal may lead to sentence().
                if (result.handedBack)
                    guard->m_backOnHome = guard->m_home.has_value();
                guard->setState(State::returned);
                // Sent after the state is `returned`, so listeners find the attempt ended. With no
                // hand-back wanted handBackFailed is false, and a successful leave alone is
                // enough.
                if (result.left && !result.handBackFailed)
                    emit guard->returnedHome();
            },
            Qt::QueuedConnection);
    });
}

QString ApJoin::sentence(const std::function<QString(const QByteArray&)>& show) const
{
    switch (m_state) {
    case State::idle: return {};
    case State::scanning: return QStringLiteral("Looking for %1\u2026").arg(networkName);
    case State::joining: return QStringLiteral("Joining %1\u2026").arg(networkName);
    case State::waitingForAddress:
        return QStringLiteral("Waiting for an address on %1\u2026").arg(networkName);
    case State::leaving: return QStringLiteral("Going back to your own network\u2026");
    case State::joined: return apJoinSentence(ApJoinOutcome::joined, m_words);
    case State::noWifi: return apJoinSentence(ApJoinOutcome::noWifi, m_words);
    case State::notInRange: return apJoinSentence(ApJoinOutcome::notInRange, m_words);
    case State::refused: return apJoinSentence(ApJoinOutcome::refused, m_words);
    case State::returned: {
        // A copy, because this method is const and backOn depends on the caller's `show`. Without
        // `show` the SSID's bytes are read as UTF-8.
        ApJoinWords words = m_words;
        if (m_backOnHome && m_home)
            words.backOn = show ? show(*m_home) : QString::fromUtf8(*m_home);
        return apJoinSentence(ApJoinOutcome::returned, words);
    }
    }
    return {};
}

} // namespace pc_network
