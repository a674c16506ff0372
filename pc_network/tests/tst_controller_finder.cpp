// The finder's order and outcomes on a fake LAN: the table first, every hit checked over HTTP
// and against the table again, the sweep, the late answers, cancellation and destruction; an
// adapter that may not carry LAN datagrams refused, and the pace kept across searches.
#include "controller_finder.h"
#include "fake_lan.h"

#include <QSignalSpy>
#include <QtTest>

using namespace pc_network;
using namespace pc_network::testing;

namespace {

// The MAC every search in these tests is for. otherMac stands for any other host; its first octet
// 0x02 marks a locally administered address.
const MacAddress controllerMac{0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
const MacAddress otherMac{0x02, 0, 0, 0, 0, 0x77};
// Goes both into the fake services and into adapter(), so that the two speak of the same
// interface.
const int lanIndex = 3;

// One finder on its own fake LAN. The finder gets the address of sendersOpened, so a Fixture must
// stay where it was built: moved, it would leave the count going to the old place.
struct Fixture
{
    // Shared with the finder's services, so a test can still read what was sent once the finder is
    // gone.
    std::shared_ptr<FakeLan> lan = std::make_shared<FakeLan>();
    std::unique_ptr<ControllerFinder> finder;
    // Counted through the pointer given to the services. It stays 0 where a search must end before
    // any socket is opened.
    int sendersOpened = 0;

    Fixture()
    {
        // Made in the body, when the members above already have their initial values.
        finder = std::make_unique<ControllerFinder>(fakeServices(lan, lanIndex, &sendersOpened));
    }

    static Adapter adapter() { return lanAdapter("eth0", lanIndex, "192.168.60.10", 24); }
};

// Keeps the order of the list, so comparing the text checks the sequence as well as the set. An
// empty list gives an empty text, which is how a row says that nothing was checked.
QString addresses(const std::vector<std::uint32_t>& list)
{
    QStringList texts;
    for (std::uint32_t address : list)
        texts << QHostAddress(address).toString();
    return texts.join(u' ');
}

} // namespace

// Each test sets up a FakeLan, attaches signal spies, starts the finder and lets the event loop
// run until an outcome arrives. What the finder did is then read back from the LAN: checked for
// HTTP checks, sent and sentAt for datagrams, held for check answers kept back. Tests that expect
// silence wait a little longer at the end, since a signal too many would only show after the event
// loop has run again.
class TestControllerFinder : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data()
    {
        // Each row sets the LAN up, then says where the controller is found (empty: not found),
        // which addresses were checked in order, and whether the sweep ran.
        QTest::addColumn<std::function<void(FakeLan&)>>("setUp");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("swept");

        // The address is only in the table and not among the hosts, so the hit must come from the
        // table, and a confirmed one must end the search before a datagram goes out.
        QTest::newRow("in the table, checked: no sweep")
            << std::function<void(FakeLan&)>([](FakeLan& lan) {
                   lan.addEntry("192.168.60.137", controllerMac);
                   lan.webServers.insert(ip("192.168.60.137"));
               })
            << "192.168.60.137"
            << "192.168.60.137" << false;
        // The controller is among the hosts and not in the table, so nothing is known before the
        // sweep. The host at .77 serves a web page too, but it must not show up in the checked
        // list: the MAC is compared before HTTP is tried.
        QTest::newRow("found by the sweep") << std::function<void(FakeLan&)>([](FakeLan& lan) {
            lan.hosts[ip("192.168.60.137")] = controllerMac;
            lan.hosts[ip("192.168.60.77")] = otherMac;
            lan.webServers = {ip("192.168.60.137"), ip("192.168.60.77")};
        }) << "192.168.60.137"
                                            << "192.168.60.137" << true;
        // A stale entry still counts as a candidate. Here .23 is checked first and has no web
        // server, so the search must go on to the sweep, which leads to .137.
        QTest::newRow("stale entry without HTTP, then the sweep")
            << std::function<void(FakeLan&)>([](FakeLan& lan) {
                   lan.addEntry("192.168.60.23", controllerMac, NeighbourState::stale);
                   lan.hosts[ip("192.168.60.137")] = controllerMac;
                   lan.webServers.insert(ip("192.168.60.137"));
               })
            << "192.168.60.137"
            << "192.168.60.23 192.168.60.137" << true;
        // Two addresses carry the wanted MAC. The check of .50 fails, and this must neither end
        // the search nor keep .137 from being checked after it.
        QTest::newRow("an address of the MAC without HTTP is passed over")
            << std::function<void(FakeLan&)>([](FakeLan& lan) {
                   lan.hosts[ip("192.168.60.50")] = controllerMac;
                   lan.hosts[ip("192.168.60.137")] = controllerMac;
                   lan.webServers.insert(ip("192.168.60.137"));
               })
            << "192.168.60.137"
            << "192.168.60.50 192.168.60.137" << true;
        // HTTP alone is not enough: .60 is in the table and its server answers, but when the table
        // is read again the entry has another MAC. The hit is dropped and the sweep finds .137.
        QTest::newRow("the entry changes during the check")
            << std::function<void(FakeLan&)>([](FakeLan& lan) {
                   lan.addEntry("192.168.60.60", controllerMac);
                   lan.hosts[ip("192.168.60.137")] = controllerMac;
                   lan.webServers = {ip("192.168.60.60"), ip("192.168.60.137")};
                   // Another host took .60 while its web server answered.
                   lan.duringCheck = [&lan](std::uint32_t address) {
                       // Only .60 changes hands; the later check of .137 finds its entry as it
                       // was.
                       if (address == ip("192.168.60.60"))
                           lan.table[address].mac = otherMac;
                   };
               })
            << "192.168.60.137"
            << "192.168.60.60 192.168.60.137" << true;
        // Both addresses have the right MAC and a web server, so nothing but the state of their
        // entries can keep them from being checked.
        QTest::newRow("failed and incomplete entries are no candidates")
            << std::function<void(FakeLan&)>([](FakeLan& lan) {
                   lan.addEntry("192.168.60.23", controllerMac, NeighbourState::failed);
                   lan.addEntry("192.168.60.24", controllerMac, NeighbourState::incomplete);
                   lan.webServers = {ip("192.168.60.23"), ip("192.168.60.24")};
               })
            << ""
            << "" << true;
        QTest::newRow("an entry outside the adapter's subnet is never checked")
            << std::function<void(FakeLan&)>([](FakeLan& lan) {
                   lan.addEntry("10.8.0.5", controllerMac);
                   lan.webServers.insert(ip("10.8.0.5"));
               })
            << ""
            << "" << true;
        // The web server at .77 would answer, so the empty checked list shows that its MAC alone
        // ruled it out.
        QTest::newRow("another host's MAC is never checked")
            << std::function<void(FakeLan&)>([](FakeLan& lan) {
                   lan.hosts[ip("192.168.60.77")] = otherMac;
                   lan.webServers.insert(ip("192.168.60.77"));
               })
            << ""
            << "" << true;
        QTest::newRow("nothing there") << std::function<void(FakeLan&)>([](FakeLan&) {}) << ""
                                       << "" << true;
    }
    void outcomes()
    {
        QFETCH(std::function<void(FakeLan&)>, setUp);
        QFETCH(QString, found);
        QFETCH(QString, checked);
        QFETCH(bool, swept);

        Fixture fixture;
        // Must come before start(), as the finder reads the table first.
        setUp(*fixture.lan);
        QSignalSpy foundSpy(fixture.finder.get(), &ControllerFinder::found);
        QSignalSpy notFoundSpy(fixture.finder.get(), &ControllerFinder::notFound);
        fixture.finder->start(controllerMac, Fixture::adapter());
        // Waits for the sum of both signals, so either outcome ends the wait and both together
        // fail the test. The limit is above the default five seconds to leave room for a whole
        // paced sweep.
        QTRY_COMPARE_WITH_TIMEOUT(foundSpy.size() + notFoundSpy.size(), 1, 20000);

        if (found.isEmpty()) {
            QCOMPARE(notFoundSpy.first().first().value<ControllerFinder::NotFoundReason>(),
                     ControllerFinder::NotFoundReason::nothingFound);
            QCOMPARE(fixture.finder->state(), ControllerFinder::State::notFound);
        } else {
            QCOMPARE(foundSpy.first().first().value<QHostAddress>().toString(), found);
            QCOMPARE(fixture.finder->state(), ControllerFinder::State::found);
        }
        QCOMPARE(addresses(fixture.lan->checked), checked);
        // A table hit sends no datagram, so a non-empty list of sends is the sign that the sweep
        // ran.
        QCOMPARE(!fixture.lan->sent.empty(), swept);
        if (found.isEmpty()) {
            // Given up only after the whole subnet, each address once.
            QCOMPARE(int(fixture.lan->sent.size()), 253);
            QCOMPARE(fixture.finder->tried(), 253);
            // The set drops duplicates. One address sent twice and another left out would still
            // make 253 sends, but only 252 distinct ones.
            QCOMPARE(
                std::set<std::uint32_t>(fixture.lan->sent.begin(), fixture.lan->sent.end()).size(),
                std::size_t(253));
        }
        // Gives a second outcome time to arrive before the count is taken again.
        QTest::qWait(50);
        QCOMPARE(foundSpy.size() + notFoundSpy.size(), 1);
    }

    void noAddressNothingToSearch()
    {
        Fixture fixture;
        QSignalSpy notFoundSpy(fixture.finder.get(), &ControllerFinder::notFound);
        Adapter adapter = Fixture::adapter();
        // Without an IPv4 address there is no subnet to sweep, which is an outcome of its own and
        // must be reached without opening a socket.
        adapter.ipv4.clear();
        fixture.finder->start(controllerMac, adapter);
        QCOMPARE(notFoundSpy.size(), 0); // never inside start()
        QTRY_COMPARE(notFoundSpy.size(), 1);
        QCOMPARE(notFoundSpy.first().first().value<ControllerFinder::NotFoundReason>(),
                 ControllerFinder::NotFoundReason::noSubnet);
        QCOMPARE(fixture.sendersOpened, 0);
    }

    // Whatever its caller decided, the finder sends nothing through an adapter that may not
    // carry datagrams for the home network, and does not read its table or check its hosts.
    void refusesAdapterThatMayNotCarryTheLan_data()
    {
        QTest::addColumn<LinkType>("link");
        QTest::newRow("VPN") << LinkType::vpn;
        QTest::newRow("point-to-point") << LinkType::pointToPoint;
        QTest::newRow("no ARP") << LinkType::noArp;
        QTest::newRow("loopback") << LinkType::loopback;
        QTest::newRow("not known") << LinkType::unknown;
    }
    // The controller is in the table and serves HTTP, so a finder that did not refuse would find
    // it at once. That is what makes the empty lists at the end mean something.
    void refusesAdapterThatMayNotCarryTheLan()
    {
        QFETCH(LinkType, link);
        Fixture fixture;
        fixture.lan->addEntry("192.168.60.137", controllerMac);
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        QSignalSpy notFoundSpy(fixture.finder.get(), &ControllerFinder::notFound);
        QSignalSpy foundSpy(fixture.finder.get(), &ControllerFinder::found);
        Adapter adapter = Fixture::adapter();
        adapter.link = link;
        fixture.finder->start(controllerMac, adapter);
        QCOMPARE(notFoundSpy.size(), 0); // never inside start()
        QTRY_COMPARE(notFoundSpy.size(), 1);
        QCOMPARE(notFoundSpy.first().first().value<ControllerFinder::NotFoundReason>(),
                 ControllerFinder::NotFoundReason::refusedAdapter);
        QCOMPARE(fixture.finder->state(), ControllerFinder::State::notFound);
        QTest::qWait(50);
        QCOMPARE(foundSpy.size(), 0);
        QCOMPARE(fixture.sendersOpened, 0);
        QVERIFY(fixture.lan->sent.empty());
        QVERIFY(fixture.lan->checked.empty());
    }

    // Find, Cancel, Find again as fast as the user clicks, each time with a new finder as the
    // settings screen makes them: the sends of all of them together keep to the pace of a
    // sweep's sockets, not to a fresh allowance per search.
    void paceHoldsAcrossCancelAndFindAgain()
    {
        // One LAN for all the finders of the loop, so its clock and its record of sends run on
        // from one search to the next.
        auto lan = std::make_shared<FakeLan>();
        const SweepPacing pacing;
        // Four windows, so that the limit is also tested after the first sends have dropped out of
        // the window and new ones are allowed.
        const std::int64_t until = 4 * pacing.windowMilliseconds;
        while (lan->now < until) {
            ControllerFinder finder(fakeServices(lan, lanIndex));
            const auto before = lan->sent.size();
            finder.start(controllerMac, Fixture::adapter());
            // Each search gets to send at least one datagram before it is cancelled. The second
            // condition ends the wait when the time is up while the pace still holds this search
            // back.
            QTRY_VERIFY(lan->sent.size() > before || lan->now >= until);
            finder.cancel();
        }
        const int sockets = socketsFor(253, pacing);
        int busiest = 0;
        // A sliding window over the send times, which must not decrease. For each send, begin
        // moves past those a full window older or more: with a window of 1000, a send at 1500
        // drops one at 500 and keeps one at 501. What is left from begin to end is the load of
        // that window.
        for (std::size_t end = 0, begin = 0; end < lan->sentAt.size(); ++end) {
            while (lan->sentAt[begin] <= lan->sentAt[end] - pacing.windowMilliseconds)
                ++begin;
            busiest = std::max(busiest, int(end - begin + 1));
        }
        // The limit is what the sockets of a single sweep may send in one window, however many
        // finders took part.
        QVERIFY2(busiest <= sockets * pacing.perSocketCap, qPrintable(QString::number(busiest)));
        // And the searches did send: the pace, not a stall, kept them under the cap.
        QVERIFY2(lan->sent.size() > std::size_t(sockets * pacing.perSocketCap),
                 qPrintable(QString::number(lan->sent.size())));
    }

    // A slot on the first state change calls back into the finder from inside start(): a
    // cancel holds (nothing sent, no outcome), a start again gives one search, not two.
    void calledBackFromInsideStart_data()
    {
        QTest::addColumn<bool>("startAgain"); // else cancel
        QTest::newRow("cancel") << false;
        QTest::newRow("start again") << true;
    }
    void calledBackFromInsideStart()
    {
        QFETCH(bool, startAgain);
        Fixture fixture;
        bool first = true;
        // The finder is its own context object, so the slot runs directly, while start() is still
        // on the stack.
        connect(fixture.finder.get(), &ControllerFinder::stateChanged, fixture.finder.get(),
                [&](ControllerFinder::State state) {
                    if (state != ControllerFinder::State::readingTable || !first)
                        return;
                    // Cleared before the inner call: a second start() reads the table again and
                    // would otherwise come back here without end.
                    first = false;
                    if (startAgain)
                        fixture.finder->start(controllerMac, Fixture::adapter());
                    else
                        fixture.finder->cancel();
                });
        QSignalSpy notFoundSpy(fixture.finder.get(), &ControllerFinder::notFound);
        fixture.finder->start(controllerMac, Fixture::adapter());
        if (startAgain) {
            QTRY_COMPARE_WITH_TIMEOUT(notFoundSpy.size(), 1, 20000);
            // Exactly the sockets and sends of one sweep. If the outer start() went on beside the
            // inner one, there would be more of both.
            QCOMPARE(fixture.sendersOpened, socketsFor(253, SweepPacing{}));
            QCOMPARE(int(fixture.lan->sent.size()), 253);
        } else {
            // Holds as soon as start() returns: what follows the state change inside start() must
            // not overwrite the cancel.
            QCOMPARE(fixture.finder->state(), ControllerFinder::State::cancelled);
        }
        QTest::qWait(100);
        QCOMPARE(notFoundSpy.size(), startAgain ? 1 : 0);
        if (!startAgain) {
            QCOMPARE(fixture.sendersOpened, 0);
            QCOMPARE(fixture.finder->state(), ControllerFinder::State::cancelled);
        }
    }

    void progressWhileSweeping()
    {
        Fixture fixture;
        QSignalSpy progress(fixture.finder.get(), &ControllerFinder::progressChanged);
        QSignalSpy states(fixture.finder.get(), &ControllerFinder::stateChanged);
        QSignalSpy notFoundSpy(fixture.finder.get(), &ControllerFinder::notFound);
        fixture.finder->start(controllerMac, Fixture::adapter());
        QTRY_COMPARE_WITH_TIMEOUT(notFoundSpy.size(), 1, 20000);

        // Below any valid count, so a first report of 0 passes. Equal values in a row are allowed,
        // a step back is not.
        int last = -1;
        for (const QList<QVariant>& arguments : progress) {
            QVERIFY(arguments.at(0).toInt() >= last);
            last = arguments.at(0).toInt();
            QCOMPARE(arguments.at(1).toInt(), 253);
        }
        QCOMPARE(last, 253);
        // Progress has to come in steps along the way, not just as a first and a last report.
        QVERIFY(progress.size() > 3);
        QList<ControllerFinder::State> seen;
        for (const QList<QVariant>& arguments : states)
            seen << arguments.first().value<ControllerFinder::State>();
        // The full sequence with nothing in it. After the last datagram comes a phase of waiting
        // for late answers, and only then the outcome.
        QCOMPARE(seen, (QList<ControllerFinder::State>{
                           ControllerFinder::State::readingTable, ControllerFinder::State::sweeping,
                           ControllerFinder::State::waiting, ControllerFinder::State::notFound}));
    }

    // After cancel() nothing more: no signal, no datagram, and a check that answers anyway is
    // ignored. Cancelled while sweeping, and while a check is out.
    void cancelEndsEverything_data()
    {
        QTest::addColumn<bool>("duringCheck");
        QTest::newRow("while sweeping") << false;
        QTest::newRow("while checking") << true;
    }
    void cancelEndsEverything()
    {
        QFETCH(bool, duringCheck);
        Fixture fixture;
        fixture.lan->hosts[ip("192.168.60.137")] = controllerMac;
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        // With holdChecks set, the LAN keeps the callback of a check in held instead of answering,
        // so the test decides when the answer comes.
        fixture.lan->holdChecks = duringCheck;
        // No host is left that could become a hit, so the sweep is still going when it is
        // cancelled.
        if (!duringCheck)
            fixture.lan->hosts.clear();
        // Records progressChanged alone; the other signals have spies of their own.
        QSignalSpy anySignal(fixture.finder.get(), &ControllerFinder::progressChanged);
        QSignalSpy foundSpy(fixture.finder.get(), &ControllerFinder::found);
        QSignalSpy notFoundSpy(fixture.finder.get(), &ControllerFinder::notFound);
        QSignalSpy states(fixture.finder.get(), &ControllerFinder::stateChanged);
        fixture.finder->start(controllerMac, Fixture::adapter());
        if (duringCheck)
            QTRY_COMPARE(fixture.lan->held.size(), std::size_t(1));
        else
            QTRY_VERIFY(fixture.lan->sent.size() > 20);

        fixture.finder->cancel();
        QCOMPARE(fixture.finder->state(), ControllerFinder::State::cancelled);
        QVERIFY(!fixture.finder->running());
        // Counted after cancel(), so the change to the cancelled state itself is not taken for a
        // late signal.
        const auto sentAtCancel = fixture.lan->sent.size();
        const auto progressAtCancel = anySignal.size();
        const auto statesAtCancel = states.size();
        // A positive answer, the one most likely to bring a finished search back to life. While
        // sweeping the list is empty and nothing is called.
        for (const auto& answer : fixture.lan->held)
            answer(true);
        QTest::qWait(200);
        QCOMPARE(fixture.lan->sent.size(), sentAtCancel);
        QCOMPARE(anySignal.size(), progressAtCancel);
        QCOMPARE(states.size(), statesAtCancel);
        QCOMPARE(foundSpy.size(), 0);
        QCOMPARE(notFoundSpy.size(), 0);
    }

    // The settings screen can go while a search runs: the finder dies with it.
    void destroyedWhileSearching()
    {
        Fixture fixture;
        fixture.lan->hosts[ip("192.168.60.137")] = controllerMac;
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        fixture.finder->start(controllerMac, Fixture::adapter());
        QTRY_VERIFY(!fixture.lan->sent.empty());
        // Destroyed without cancel(), so the destructor alone has to end the search. The LAN lives
        // on in the fixture and would record any further datagram.
        fixture.finder.reset();
        const auto sent = fixture.lan->sent.size();
        QTest::qWait(100);
        QCOMPARE(fixture.lan->sent.size(), sent);
    }

    // A second start drops the first search and all that it had learnt.
    void restart()
    {
        Fixture fixture;
        fixture.lan->addEntry("192.168.60.137", controllerMac);
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        // Keeps the first run at its check, so that its answer can be given after the second
        // start.
        fixture.lan->holdChecks = true;
        QSignalSpy foundSpy(fixture.finder.get(), &ControllerFinder::found);
        fixture.finder->start(controllerMac, Fixture::adapter());
        QTRY_COMPARE(fixture.lan->held.size(), std::size_t(1));
        fixture.lan->holdChecks = false;
        fixture.finder->start(controllerMac, Fixture::adapter());
        fixture.lan->held.front()(true); // the first run's answer: ignored
        QTRY_COMPARE(foundSpy.size(), 1);
        // The same address twice: the second run checks it anew and takes nothing over from the
        // first.
        QCOMPARE(addresses(fixture.lan->checked), QStringLiteral("192.168.60.137 192.168.60.137"));
        QTest::qWait(50);
        QCOMPARE(foundSpy.size(), 1);
    }
};

// Runs the tests with a QCoreApplication: signals and timers need its event loop, but no display
// is needed. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestControllerFinder)
#include "tst_controller_finder.moc"
