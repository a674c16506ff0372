// The band move's steps, each off the UI thread; the results come back through watchers that die
// with the object, so a late answer for a screen that is gone is dropped.
#include "band_move.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace pc_network {

namespace {

template <typename T, typename Work>
QFuture<T> offThread(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // The global pool: the application waits for it when it ends, so a hand-back started while
    // the app closes still runs to its end.
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

template <typename T, typename Done>
void whenDone(QObject* owner, QFuture<T> future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, owner, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(future);
}

struct MoveResult
{
    BandMove::State state = BandMove::State::notMoved;
    QString reason;
};

} // namespace

BandMove::BandMove(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{}

BandMove::~BandMove()
{
    // Whoever listens may be going away with this object.
    blockSignals(true);
    handBack();
}

void BandMove::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}

void BandMove::check(const NetworkSnapshot& snapshot)
{
    if (!m_services.actions || m_state == State::moving || m_undo)
        return;
    const Band band = snapshot.wifi ? bandOf(snapshot.wifi->frequencyMHz) : Band::unknown;
    if (!snapshot.read || (band != Band::band5GHz && band != Band::band6GHz)) {
        setState(State::none);
        return;
    }
    const quint64 round = ++m_round;
    const std::shared_ptr<NetworkActions> actions = m_services.actions;
    whenDone(this, offThread<std::optional<WifiConnection>>([actions] {
                 return actions->wifiConnection();
             }),
             [this, round, snapshot](const std::optional<WifiConnection>& connection) {
                 if (round != m_round || m_state == State::moving || m_undo)
                     return;
                 m_connection = connection;
                 setState(offersBandMove(snapshot, connection) ? State::offered : State::none);
             });
}

void BandMove::move()
{
    if (m_state != State::offered || !m_connection)
        return;
    const std::optional<HeardAccessPoint> target = strongest24GHz(*m_connection);
    if (!target)
        return;
    // The undo first: whatever happens next, the way back is known.
    m_undo = handBackFor(*m_connection);
    m_reason.clear();
    setState(State::moving);
    const std::shared_ptr<NetworkActions> actions = m_services.actions;
    const std::shared_ptr<NetworkSource> source = m_services.source;
    const WifiConnection connection = *m_connection;
    const Timing timing = m_services.timing;
    whenDone(this, offThread<MoveResult>([actions, source, connection, target = *target, timing] {
                 const ActionResult asked = actions->moveTo(connection, target);
                 if (!asked.ok())
                     return MoveResult{State::refused, asked.error};
                 const QDeadlineTimer deadline(timing.wait);
                 while (true) {
                     if (source && uses24GHz(source->read(), connection.ssid))
                         return MoveResult{State::moved, {}};
                     if (deadline.hasExpired())
                         return MoveResult{State::notMoved, {}};
                     QThread::msleep(static_cast<unsigned long>(
                         std::min<qint64>(timing.poll.count(), deadline.remainingTime())));
                 }
             }),
             [this](const MoveResult& result) {
                 m_reason = result.reason;
                 // Refused: nothing moved, so there is nothing to hand back.
                 if (result.state == State::refused)
                     m_undo.reset();
                 setState(result.state);
             });
}

void BandMove::handBack()
{
    if (!m_undo)
        return;
    const HandBack undo = *std::exchange(m_undo, std::nullopt);
    ++m_handBacks;
    const std::shared_ptr<NetworkActions> actions = m_services.actions;
    const auto report = m_services.reportHandBackFailure;
    const QByteArray ssid = m_connection ? m_connection->ssid : QByteArray();
    // Not waited for, and not tied to this object: it also runs when the screen is gone.
    QThreadPool::globalInstance()->start([actions, report, undo, ssid] {
        const ActionResult result = actions->handBack(undo);
        if (!result.ok() && report)
            report(handBackFailureSentence(ssid, result.error));
    });
    if (m_state == State::moving || m_state == State::moved || m_state == State::notMoved)
        setState(State::offered);
}

QString BandMove::sentence() const
{
    switch (m_state) {
    case State::moved: return bandMoveSentence(BandMoveOutcome::moved, ssid(), {});
    case State::refused: return bandMoveSentence(BandMoveOutcome::refused, ssid(), m_reason);
    case State::notMoved: return bandMoveSentence(BandMoveOutcome::notMoved, ssid(), {});
    default: return {};
    }
}

} // namespace pc_network
