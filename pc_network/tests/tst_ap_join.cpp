// "Join it for me" with fakes of the system's calls: which access point is joined, what the
// screen says, and what is undone on each way out, also when the join answers late.
#include "ap_join.h"

#include "fake_network_actions.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

using namespace pc_network;
using namespace pc_network::testing;
using namespace std::chrono_literals;

// Drives ApJoin with fake network actions and a fake snapshot source, so joins and their undoing
// need no WiFi adapter. The fakes record each call as a line of text, and the tests compare that
// list in order, beside the state, the sentence on the screen and the signals. The snapshot source
// tells ApJoin where the PC is: the fake join switches it to the controller's network, and setting
// it back plays the network closing. The system's calls run off the test's thread, hence the QTRY
// macros before results are compared.
Q_DECLARE_METATYPE(pc_network::NetworkSnapshot)

namespace {

constexpr std::uint32_t controller = 0xC0A80102; // 192.168.1.2

// Builds a snapshot that counts as read and holds one connected WiFi link with a single address.
// The default /24 puts any 192.168.1.x address beside the controller; other prefixes test the
// edges of that subnet check.
NetworkSnapshot snapshotOn(const QByteArray& ssid, std::uint32_t address, int prefix = 24)
{
    NetworkSnapshot snapshot;
    snapshot.read = true;
    snapshot.wifi =
        WifiLink{Adapter{QStringLiteral("wlan0"), QStringLiteral("wlan0"), 3, {{address, prefix}}},
                 true, ssid, 2412, false};
    return snapshot;
}

const NetworkSnapshot onController = snapshotOn("ZEL_RM318_Temp", 0xC0A8010A);
// Many homes use the controller's subnet too: only the name tells them apart.
const NetworkSnapshot atHome = snapshotOn("Home", 0xC0A80114);

// "name@strength" per access point; its id is "ap/<index>".
WifiScan heard(const QByteArrayList& points)
{
    WifiScan scan{QStringLiteral("dev0"), {}};
    for (const QByteArray& point : points) {
        // Splits at the last '@', so a name may hold one itself, and everything before it is kept,
        // also a trailing space. "ZEL_RM318_Temp @90" thus stays a different name.
        const qsizetype at = point.lastIndexOf('@');
        // The size is read before the new entry goes in, so the first point is ap/0 and the third
        // ap/2.
        scan.heard.push_back({QStringLiteral("ap/%1").arg(scan.heard.size()), point.left(at), 2412,
                              point.mid(at + 1).toInt()});
    }
    return scan;
}

WifiConnection home()
{
    WifiConnection wifi = homeOnFiveGHz();
    wifi.ssid = "Home";
    return wifi;
}

// The fake's answer to a join. Its ids have to come back in the undo, which is why the tests
// expect "leave tmp act".
const TemporaryJoin made{QStringLiteral("dev0"), QStringLiteral("tmp"), QStringLiteral("act"),
                         false};
// The count stays at 4 for the whole first minute after the join, so a slow test run does not
// change this text.
const QString joinedSentence =
    "This PC is on ZEL_RM318_Temp. Finish the setup in your browser, then press Back to my "
    "network. 4 minutes of the controller's 5 are left.";
// Starts with a space because it is appended to a finished sentence.
const QString whatNext =
    " The controller now joins your home network with an address this app "
    "does not know yet: \"Find new devices\" finds it, here or on the home screen.";

// Holds one ApJoin and the fakes it shares with the test. As built, the PC is on Home, the system
// accepts the join and the join succeeds. A test changes the fakes first and then calls make().
// The join member stands last, so it is destroyed before the list and the mutex its callback uses.
struct Road
{
    std::shared_ptr<FakeNetworkActions> actions = std::make_shared<FakeNetworkActions>();
    std::shared_ptr<FakeSnapshotSource> source = std::make_shared<FakeSnapshotSource>();
    QStringList reported;
    QMutex reportedMutex;
    std::unique_ptr<ApJoin> join;

    Road()
    {
        source->set(atHome);
        actions->connection = home();
        actions->joinAnswer = {{}, made};
        // The lambda holds its own shared pointer to the source, so a join that answers late still
        // has one to write to.
        actions->onJoin = [source = source] { source->set(onController); };
    }

    // Two seconds are plenty for a fake that switches the snapshot at once; the road without an
    // address passes 300 ms so that the wait soon runs out.
    void make(std::chrono::milliseconds addressWait = 2s)
    {
        join =
            std::make_unique<ApJoin>(ApJoin::Services{actions, source, controller,
                                                      [this](const QString& sentence) {
                                                          // Keeps the list whole if a failure is reported from
                                                          // another thread than the test's.
                                                          const QMutexLocker lock(&reportedMutex);
                                                          reported << sentence;
                                                      },
                                                      ApJoin::Timing{addressWait, 20ms, 30ms}});
    }
};

} // namespace

class TestApJoin : public QObject
{
    Q_OBJECT

private slots:
    // Name and subnet must both fit: each row that expects false breaks one condition and leaves
    // the others as they were, except the last, which has no WiFi link at all.
    void onTheControllersNetwork_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<bool>("on");
        QTest::newRow("its name, an address beside it") << onController << true;
        QTest::newRow("a wider subnet holding it")
            << snapshotOn("ZEL_RM318_Temp", 0xC0A80A0A, 16) << true;
        QTest::newRow("home on the same subnet") << atHome << false;
        QTest::newRow("its name, the old address elsewhere")
            << snapshotOn("ZEL_RM318_Temp", 0x0A000005) << false;
        QTest::newRow("the controller's own address")
            << snapshotOn("ZEL_RM318_Temp", controller) << false;
        QTest::newRow("a host route only") << snapshotOn("ZEL_RM318_Temp", 0xC0A8010A, 32) << false;
        // A prefix of 0 would hold every address there is. It also needs care in a mask: shifting
        // a 32-bit value by 32 is undefined in C++.
        QTest::newRow("a prefix of 0") << snapshotOn("ZEL_RM318_Temp", 0xC0A8010A, 0) << false;
        NetworkSnapshot disconnected = onController;
        disconnected.wifi->connected = false;
        QTest::newRow("not connected") << disconnected << false;
        QTest::newRow("no WiFi adapter") << NetworkSnapshot{{}, {}, {}, {}, {}, true} << false;
    }

    void onTheControllersNetwork()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(bool, on);
        QCOMPARE(onControllerNetwork(snapshot, controller), on);
    }

    // The rows fit 4 less the whole minutes gone by: 59'999 ms gives 4 - 0 = 4, 60'000 gives 4 - 1
    // = 3, and 180'001 gives 4 - 3 = 1. So even at the join it says 4, not 5.
    void minutesLeftAreWholeMinutesRoundedDown_data()
    {
        QTest::addColumn<int>("sinceJoinMs");
        QTest::addColumn<QString>("said");
        QTest::newRow("at the join") << 0 << "4 minutes of the controller's 5 are left.";
        QTest::newRow("just after") << 1 << "4 minutes of the controller's 5 are left.";
        QTest::newRow("not yet one minute in")
            << 59'999 << "4 minutes of the controller's 5 are left.";
        QTest::newRow("one minute in") << 60'000 << "3 minutes of the controller's 5 are left.";
        // One minute takes the singular, "is left", where the larger counts take "are left".
        QTest::newRow("the second last minute")
            << 180'001 << "1 minute of the controller's 5 is left.";
        QTest::newRow("the last minute")
            << 240'001 << "Less than a minute of the controller's 5 is left.";
        // 400'000 ms is past the five minutes: the count must not turn negative in the text.
        QTest::newRow("over") << 400'000 << "Less than a minute of the controller's 5 is left.";
    }

    void minutesLeftAreWholeMinutesRoundedDown()
    {
        QFETCH(int, sinceJoinMs);
        QFETCH(QString, said);
        ApJoinWords words;
        words.minutesLeft = minutesLeft(std::chrono::milliseconds(sinceJoinMs));
        QCOMPARE(apJoinSentence(ApJoinOutcome::joined, words),
                 "This PC is on ZEL_RM318_Temp. Finish the setup in your browser, then press "
                 "Back to my network. "
                     + said);
    }

    // Each road from "Join it for me" to its end: what is heard, what was active before, how the
    // system answers, how it ends; then every call made, in order, and the last sentence.
    void roads_data()
    {
        QTest::addColumn<QByteArrayList>("points");
        QTest::addColumn<bool>("wasConnected");
        QTest::addColumn<QString>("joinError");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("returnedHome");

        const QStringList joinStrongest{"read", "scan", "join dev0 ZEL_RM318_Temp ap/2"};
        // The third point wins. Home is stronger at 90 but has another name, and the fourth point
        // only equals the 70 of the third, so the first of equals is kept: ap/2.
        const QByteArrayList points{"ZEL_RM318_Temp@40", "Home@90", "ZEL_RM318_Temp@70",
                                    "ZEL_RM318_Temp@70"};
        // The order counts: the temporary connection is left first, then the PC is handed back to
        // the one it had before.
        const QStringList undo{"leave tmp act", "hand back conn0 dev0"};
        QTest::newRow("back to my network: the strongest of exactly that name, undone")
            << points << true << ""
            << "back" << joinStrongest + undo << "This PC is back on Home." + whatNext << true;
        QTest::newRow("the controller's network closes")
            << points << true << ""
            << "gone" << joinStrongest + undo
            << "ZEL_RM318_Temp has closed. This PC is back on Home." + whatNext << true;
        // The sentence always speaks of 30 seconds, though this road waits only 300 ms: the text
        // does not follow the timing passed in.
        QTest::newRow("no address within the wait")
            << points << true << ""
            << "noAddress" << joinStrongest + undo
            << "ZEL_RM318_Temp gave this PC no address within 30 seconds. This PC is back on "
               "Home. Try again, or press Connect and join it by hand."
            << true;
        // With the object gone there is no sentence to read and no signal to expect, yet both undo
        // calls must still be made.
        QTest::newRow("the screen is left") << points << true << ""
                                            << "destroy" << joinStrongest + undo << "" << false;
        QTest::newRow("nothing was active before: only leave")
            << points << false << ""
            << "back" << joinStrongest + QStringList{"leave tmp act"}
            << "This PC has left ZEL_RM318_Temp." + whatNext << true;
        // A refused join made nothing, so neither leave nor hand back may follow. The system's
        // text brings its own full stop, and no second one is added.
        QTest::newRow("refused: nothing to undo")
            << points << true << "Not authorized to control networking."
            << "none" << joinStrongest
            << "The system did not join ZEL_RM318_Temp: Not authorized to control networking. "
               "Press Connect and join it by hand."
            << false;
        // A trailing space, lower case and a missing last letter: none is exactly the name, so no
        // join is sent even at strength 90.
        QTest::newRow("not in range: look-alikes only")
            << QByteArrayList{"ZEL_RM318_Temp @90", "zel_rm318_temp@80", "ZEL_RM318_Tem@70"} << true
            << ""
            << "none" << QStringList{"read", "scan"}
            << "ZEL_RM318_Temp is not in range: check that the controller's screen says AP "
               "Mode, then try again."
            << false;
    }

    void roads()
    {
        QFETCH(QByteArrayList, points);
        QFETCH(bool, wasConnected);
        QFETCH(QString, joinError);
        QFETCH(QString, end);
        QFETCH(QStringList, calls);
        QFETCH(QString, sentence);
        QFETCH(bool, returnedHome);

        Road road;
        road.actions->scan = heard(points);
        if (!wasConnected)
            road.actions->connection.reset();
        if (!joinError.isEmpty())
            road.actions->joinAnswer = {joinError, {}};
        // The join is still accepted, but the snapshot stays on Home, so the PC is never seen on
        // the controller's network.
        if (end == "noAddress")
            road.actions->onJoin = nullptr;
        road.make(end == "noAddress" ? 300ms : 2s);
        // The spies have to be there before start(), or an early signal would be missed.
        QSignalSpy starting(road.join.get(), &ApJoin::joinStarting);
        QSignalSpy joined(road.join.get(), &ApJoin::joined);
        QSignalSpy back(road.join.get(), &ApJoin::returnedHome);

        road.join->start();
        // Compared without waiting: start() must set this sentence before it returns.
        QCOMPARE(road.join->sentence(), "Looking for ZEL_RM318_Temp\u2026");
        if (end == "back" || end == "gone" || end == "destroy") {
            // These endings begin from a finished join. Acting sooner would test the late-join
            // case instead.
            QTRY_COMPARE(road.join->state(), ApJoin::State::joined);
            QCOMPARE(joined.size(), 1);
            QCOMPARE(road.join->sentence(), joinedSentence);
            QVERIFY(road.join->canGoBack());
        }
        if (end == "back")
            road.join->backToMyNetwork();
        else if (end == "gone")
            road.source->set(atHome);
        else if (end == "destroy")
            road.join.reset();

        // Both halves are needed: just after the source is set back to Home the state is still
        // joined, until ApJoin looks at the snapshot again.
        if (road.join)
            QTRY_VERIFY(!road.join->busy() && road.join->state() != ApJoin::State::joined);
        // Waits, because the undo may still be running after the ApJoin has been destroyed.
        QTRY_COMPARE(road.actions->calls(), calls);
        if (road.join)
            QCOMPARE(road.join->sentence(), sentence);
        // The third call is the join itself, so joinStarting comes once when a join was sent, also
        // a refused one, and not at all when only "read" and "scan" were made.
        QCOMPARE(starting.size(), calls.size() > 2 ? 1 : 0);
        QCOMPARE(back.size(), returnedHome ? 1 : 0);
        QVERIFY(road.reported.isEmpty());
    }

    // The system answers the join only after "Back to my network" or after the screen is gone:
    // what it made is left all the same, and the PC handed back.
    void aLateJoinIsUndone_data()
    {
        QTest::addColumn<bool>("screenLeft");
        QTest::newRow("back to my network") << false;
        QTest::newRow("screen left") << true;
    }

    void aLateJoinIsUndone()
    {
        QFETCH(bool, screenLeft);
        Road road;
        road.actions->scan = heard({"ZEL_RM318_Temp@50"});
        // Holds the fake join inside its call until the test releases it. The lambda shares
        // ownership, so the semaphore outlives whichever side ends first.
        auto release = std::make_shared<QSemaphore>();
        road.actions->onJoin = [release] { release->acquire(); };
        road.make();
        road.join->start();
        QTRY_COMPARE(road.join->state(), ApJoin::State::joining);
        QVERIFY(road.join->canGoBack());
        if (screenLeft)
            road.join.reset();
        else
            road.join->backToMyNetwork();
        // Gives a premature undo time to show. The list must still be read, scan and join: what to
        // leave is known only once the join has answered.
        QTest::qWait(50);
        QCOMPARE(road.actions->calls().size(), 3);
        release->release();
        QTRY_COMPARE(road.actions->calls(),
                     (QStringList{"read", "scan", "join dev0 ZEL_RM318_Temp ap/0", "leave tmp act",
                                  "hand back conn0 dev0"}));
        if (!screenLeft)
            QTRY_COMPARE(road.join->state(), ApJoin::State::returned);
    }

    // A failed way back is said in one line each (console and support report), and the screen
    // still says where the PC is; no second undo follows.
    void aFailedWayBackIsReported()
    {
        Road road;
        road.actions->scan = heard({"ZEL_RM318_Temp@50"});
        // One error ends without a full stop and the other with one. Both are followed by ";
        // choose" in the reports, so "networking." has to lose its stop there.
        road.actions->leaveError = "NetworkManager did not answer";
        road.actions->handBackError = "Not authorized to control networking.";
        road.make();
        QSignalSpy back(road.join.get(), &ApJoin::returnedHome);
        road.join->start();
        QTRY_COMPARE(road.join->state(), ApJoin::State::joined);
        road.join->backToMyNetwork();
        QTRY_COMPARE(road.join->state(), ApJoin::State::returned);
        QCOMPARE(road.reported,
                 (QStringList{"This PC could not leave ZEL_RM318_Temp: NetworkManager did not "
                              "answer; choose your own network in the system's WiFi settings.",
                              "This PC could not go back to Home: Not authorized to control "
                              "networking; choose it in the system's WiFi settings."}));
        // The hand-back failed, so the sentence must not claim the PC is back on Home.
        QCOMPARE(road.join->sentence(), "This PC has left ZEL_RM318_Temp." + whatNext);
        // The state is returned, but the signal stays away because the PC did not get home.
        QCOMPARE(back.size(), 0);
        // Destroying a joined ApJoin undoes the join; after a finished way back, even a failed
        // one, it must not do so again.
        road.join.reset();
        QTest::qWait(50);
        QCOMPARE(road.actions->calls().count("leave tmp act"), 1);
    }

    // Already on the controller's network (joined by hand): that is not where to go back to.
    void theControllersNetworkIsNoWayBack()
    {
        // All else is as in home(), so the name alone decides. HandBack takes the device first and
        // then the connection, while the recorded call prints them the other way round.
        WifiConnection before = home();
        before.ssid = "ZEL_RM318_Temp";
        QVERIFY(!handBackBefore(before));
        QVERIFY(!handBackBefore(std::nullopt));
        QCOMPARE(handBackBefore(home()), (HandBack{"dev0", "conn0"}));
    }

    void withoutAWifiAdapter()
    {
        // The fake's scan answer is left as built. Scans made by heard() name the device dev0 even
        // when no point matches, and that leads to "not in range" instead of this state.
        Road road;
        road.make();
        road.join->start();
        QTRY_COMPARE(road.join->state(), ApJoin::State::noWifi);
        QCOMPARE(road.join->sentence(), "This PC's WiFi adapter cannot be asked to scan. Press "
                                        "Connect and join ZEL_RM318_Temp by hand.");
        QCOMPARE(road.actions->calls(), (QStringList{"read", "scan"}));
    }
};

// Needs no display, but still brings the event loop that the QTRY waits run.
QTEST_GUILESS_MAIN(TestApJoin)
#include "tst_ap_join.moc"
