// The band move's steps with fakes of the system's calls: offered or not, moved, refused, not
// moved in time, and the hand-back exactly once and only after a move, also when the object goes.
#include "band_move.h"
#include "fake_network_actions.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using namespace pc_network;
using namespace pc_network::testing;
using namespace std::chrono_literals;

namespace {

// Tests BandMove, which takes a PC from 5 GHz to 2.4 GHz on the same WiFi and later hands it back,
// with the system's calls faked. A test calls check(), waits for the offer, calls move(), and ends
// with handBack() or by destroying the object. The fake move changes the frequency in the shared
// snapshot, which is how a move is seen to have happened. Calls run in the global thread pool, so
// it is drained before the final call list is compared. The rig must outlive its BandMove, whose
// failure callback writes into it.
struct Rig
{
    Rig()
    {
        actions->connection = homeOnFiveGHz();
        actions->onMove = [source = source](const HeardAccessPoint& accessPoint) {
            // Reads, changes and sets back the snapshot, so only the frequency differs and the PC
            // is still on Home.
            NetworkSnapshot moved = source->read();
            moved.wifi->frequencyMHz = accessPoint.frequencyMHz;
            source->set(moved);
        };
        source->set(snapshotOnHome(5180));
    }

    std::unique_ptr<BandMove> make()
    {
        // Times this short let the "never seen" row finish well within QTRY's default 5 s; the
        // sentence it checks still says 20 seconds.
        return std::make_unique<BandMove>(BandMove::Services{actions, source,
                                                             [this](const QString& line) {
                                                                 const QMutexLocker lock(&mutex);
                                                                 failures << line;
                                                             },
                                                             BandMove::Timing{300ms, 10ms}});
    }

    // Returns a copy made under the lock, so the caller can compare it while a pool thread might
    // still report.
    QStringList reported()
    {
        const QMutexLocker lock(&mutex);
        return failures;
    }

    std::shared_ptr<FakeNetworkActions> actions = std::make_shared<FakeNetworkActions>();
    std::shared_ptr<FakeSnapshotSource> source = std::make_shared<FakeSnapshotSource>();
    QMutex mutex;
    QStringList failures;
};

} // namespace

class TestBandMove : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every row, so that no task left in the pool reaches into the next one.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void offered_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<bool>("withConnection");
        QTest::addColumn<bool>("offered");
        QTest::newRow("5 GHz") << 5180 << true << true;
        QTest::newRow("2.4 GHz: not even asked") << 2437 << true << false;
        // On 5 GHz the system is asked, but without a connection in its answer there is nothing to
        // move.
        QTest::newRow("the system tells no connection") << 5180 << false << false;
    }

    void offered()
    {
        QFETCH(int, frequency);
        QFETCH(bool, withConnection);
        QFETCH(bool, offered);
        Rig rig;
        if (!withConnection)
            rig.actions->connection.reset();
        auto move = rig.make();
        move->check(snapshotOnHome(frequency));
        if (frequency == 2437) {
            // A call that must not happen cannot be waited for, so the test gives it 50 ms to
            // appear and then expects none.
            QTest::qWait(50);
            QCOMPARE(rig.actions->calls(), QStringList{});
        } else {
            QTRY_COMPARE(rig.actions->calls(), QStringList{"read"});
        }
        // When no offer is expected this passes at once, because the state does not start as
        // offered. The second look 20 ms later catches an offer that comes late.
        QTRY_COMPARE(move->state() == BandMove::State::offered, offered);
        QTest::qWait(20);
        QCOMPARE(move->state() == BandMove::State::offered, offered);
    }

    // Moved, refused or not moved in time; what the notice says; what is handed back, and when.
    void outcomes_data()
    {
        // The state travels as an int, so the enum needs no metatype declaration.
        QTest::addColumn<QString>("moveError");
        QTest::addColumn<bool>("obeys");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("handedBack");
        QTest::newRow("moved") << "" << true << int(BandMove::State::moved)
                               << "This PC now uses Home on 2.4 GHz." << true;
        QTest::newRow("refused")
            << "Not authorized" << true << int(BandMove::State::refused)
            << "The system did not move this PC to 2.4 GHz: Not authorized. Connect it to Home "
               "on 2.4 GHz in the system's WiFi settings, then go back and press Next."
            << false;
        // The system accepted this move, so a hand-back is owed although the PC was never seen on
        // 2.4 GHz. After a refusal none is.
        QTest::newRow("accepted, never seen")
            << "" << false << int(BandMove::State::notMoved)
            << "The system did not move this PC to 2.4 GHz within 20 seconds. Connect it to Home "
               "on 2.4 GHz in the system's WiFi settings, then go back and press Next."
            << true;
    }

    void outcomes()
    {
        QFETCH(QString, moveError);
        QFETCH(bool, obeys);
        QFETCH(int, state);
        QFETCH(QString, sentence);
        QFETCH(bool, handedBack);
        Rig rig;
        rig.actions->moveError = moveError;
        // The fake still accepts the move, but the snapshot stays at 5180 MHz.
        if (!obeys)
            rig.actions->onMove = nullptr;
        auto move = rig.make();
        move->check(snapshotOnHome(5180));
        QTRY_COMPARE(move->state(), BandMove::State::offered);
        move->move();
        // Compared without waiting: move() must change the state before it returns, ahead of any
        // answer from the system.
        QCOMPARE(move->state(), BandMove::State::moving);
        QTRY_COMPARE(int(move->state()), state);
        QCOMPARE(move->sentence(), sentence);
        QCOMPARE(rig.actions->calls(), (QStringList{"read", "move conn0 dev0 two"}));
        // Nothing is handed back until the setup ends; then once, however often it is asked.
        QTest::qWait(20);
        QCOMPARE(rig.actions->calls().size(), 2);
        // Three occasions to hand back, two calls and the destruction, may lead to one recorded
        // call at most.
        move->handBack();
        move->handBack();
        move.reset();
        QThreadPool::globalInstance()->waitForDone();
        const QStringList expected =
            handedBack ? QStringList{"read", "move conn0 dev0 two", "hand back conn0 dev0"}
                       : QStringList{"read", "move conn0 dev0 two"};
        QCOMPARE(rig.actions->calls(), expected);
        QCOMPARE(rig.reported(), QStringList{});
    }

    // Leaving the screen (the object goes) hands back too; a failed hand-back is said once.
    void handedBackWhenGoneAndFailureSaid()
    {
        Rig rig;
        rig.actions->handBackError = "NetworkManager did not answer";
        auto move = rig.make();
        move->check(snapshotOnHome(5180));
        QTRY_COMPARE(move->state(), BandMove::State::offered);
        move->move();
        QTRY_COMPARE(move->state(), BandMove::State::moved);
        // No handBack() before this: the destruction alone has to start it.
        move.reset();
        // The hand-back and its failure report can come after the object is gone, so the pool must
        // be empty before either is checked.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(rig.actions->calls().last(), "hand back conn0 dev0");
        // Comparing with a list of one line also proves that the failure was not said twice.
        QCOMPARE(rig.reported(),
                 QStringList{"This PC could not be handed back to its usual access point of Home: "
                             "NetworkManager did not answer; it stays on 2.4 GHz until it "
                             "reconnects."});
    }

    void neverMovedNothingHandedBack()
    {
        Rig rig;
        auto move = rig.make();
        move->check(snapshotOnHome(5180));
        QTRY_COMPARE(move->state(), BandMove::State::offered);
        // An offer that was not taken up leaves nothing to undo, so neither this call nor the
        // destruction may add to "read".
        move->handBack();
        move.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(rig.actions->calls(), QStringList{"read"});
    }
};

QTEST_GUILESS_MAIN(TestBandMove)
#include "tst_band_move.moc"
