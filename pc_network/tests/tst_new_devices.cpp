// Hosts that are new since the record: which ones count, which three are offered and what the
// offer says; and the search on a fake LAN, where hosts appear after the record, were there
// before it, serve no web page, crowd the subnet, or sit behind an adapter that is refused.
#include "fake_lan.h"
#include "new_devices.h"

#include <QSignalSpy>
#include <QtTest>

using namespace pc_network;
using namespace pc_network::testing;

namespace {

// Tests the search for hosts that have joined the LAN, first as plain decisions on lists and then
// as a whole run against a fake LAN. The decision tests pass a record and a current table through
// newHosts and then chooseOffers. The search tests use Fixture, which connects a NewDeviceSearch
// to a FakeLan: recordBaseline takes the record, the test changes the LAN, and search() reports
// once through finished. The FakeLan also logs what was sent and checked, so the tests can show
// which hosts were left alone.
const int lanIndex = 3;

// Only the last byte differs between hosts, so one small number stands for a device's identity.
MacAddress mac(std::uint8_t last)
{
    return MacAddress{0x02, 0, 0, 0, 0, last};
}

// "192.168.60.20 7": the address and the last byte of its hardware address.
NeighbourEntry entry(const QString& text, NeighbourState state = NeighbourState::reachable)
{
    const QStringList parts = text.split(u' ');
    return NeighbourEntry{QHostAddress(parts.at(0)).toIPv4Address(),
                          mac(std::uint8_t(parts.at(1).toUInt())), state};
}

std::vector<NeighbourEntry> entries(const QStringList& texts)
{
    std::vector<NeighbourEntry> list;
    for (const QString& text : texts)
        list.push_back(entry(text));
    return list;
}

// Joined in the order given, so a comparison with the text also checks the order of the offers.
QString addresses(const QList<NewDevice>& devices)
{
    QStringList texts;
    for (const NewDevice& device : devices)
        texts << device.addressText();
    return texts.join(u' ');
}

// chooseOffers and newHosts return a vector while the finished signal carries a QList; both end in
// the same text.
QString addresses(const std::vector<NewDevice>& devices)
{
    return addresses(QList<NewDevice>(devices.begin(), devices.end()));
}

Adapter adapter(LinkType link = LinkType::wifi)
{
    return lanAdapter("wlan0", lanIndex, "192.168.60.10", 24, link);
}

// The search holds a pointer to sendersOpened, so a Fixture must stay where it was made. search is
// declared after lan and sendersOpened and is therefore destroyed before them.
struct Fixture
{
    std::shared_ptr<FakeLan> lan = std::make_shared<FakeLan>();
    int sendersOpened = 0;
    std::unique_ptr<NewDeviceSearch> search;

    explicit Fixture(std::optional<std::uint32_t> router = ip("192.168.60.1"))
    {
        NewDeviceSearch::Services services;
        services.sweep = fakeServices(lan, lanIndex, &sendersOpened);
        // The router is captured by value and given for whichever adapter is asked about; nullopt
        // would stand for a LAN without a known router.
        services.router = [router](const Adapter&) { return router; };
        search = std::make_unique<NewDeviceSearch>(std::move(services));
    }

    // A host on the wire that the sweep makes known, with or without a web page.
    void host(const char* address, std::uint8_t last, bool web)
    {
        lan->hosts[ip(address)] = mac(last);
        if (web)
            lan->webServers.insert(ip(address));
    }

    std::optional<NewDeviceSearch::Outcome> outcome;

    // The function returns a value, so QVERIFY, which leaves with a bare return, cannot be used
    // here; qFatal stops the program instead.
    QList<NewDevice> run()
    {
        // The spy is connected before the search starts, so that a signal sent too early is caught
        // as well.
        QSignalSpy spy(search.get(), &NewDeviceSearch::finished);
        search->search();
        // finished must come from the event loop, never from within search(), so a caller can
        // finish its own setup after the call.
        if (!spy.isEmpty())
            qFatal("finished inside search()");
        if (!spy.wait(20000))
            qFatal("the search did not end");
        // Keeps the event loop going a little longer, so that a second finished would still be
        // seen.
        QTest::qWait(20);
        if (spy.size() != 1)
            qFatal("the search ended more than once");
        // The signal's second argument is the outcome and its first the list of devices.
        outcome = spy.first().at(1).value<NewDeviceSearch::Outcome>();
        return spy.first().first().value<QList<NewDevice>>();
    }
};

} // namespace

class TestNewDevices : public QObject
{
    Q_OBJECT
private slots:
    // The PC is 192.168.60.10/24; its router 192.168.60.1.
    void decisions_data()
    {
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<QStringList>("answering");
        QTest::addColumn<QString>("offers");

        // Most rows start from a record that already holds the router.
        const QStringList router{"192.168.60.1 1"};
        QTest::newRow("a new host that serves a page")
            << router << (router + QStringList{"192.168.60.57 57"}) << QStringList{"192.168.60.57"}
            << "192.168.60.57";
        QTest::newRow("there before, same address")
            << (router + QStringList{"192.168.60.57 57"})
            << (router + QStringList{"192.168.60.57 57"}) << QStringList{"192.168.60.57"} << "";
        // A device is known by its MAC, not by its address: 57 has moved from .57 to .58 and is
        // still the old one.
        QTest::newRow("there before, at another address since")
            << (router + QStringList{"192.168.60.57 57"})
            << (router + QStringList{"192.168.60.58 57"}) << QStringList{"192.168.60.58"} << "";
        // The reverse case: the address was in the record, but with another MAC, so the device
        // behind it is new.
        QTest::newRow("a new device on an address another host held")
            << (router + QStringList{"192.168.60.57 57"})
            << (router + QStringList{"192.168.60.57 99"}) << QStringList{"192.168.60.57"}
            << "192.168.60.57";
        QTest::newRow("new but no web page")
            << router << (router + QStringList{"192.168.60.57 57"}) << QStringList{} << "";
        // The record is empty, so only the router's address in LanFacts can keep it out.
        QTest::newRow("the router, even when it was not in the record")
            << QStringList{} << router << QStringList{"192.168.60.1"} << "";
        // All four have MACs that are not in the record and all answer, so the address alone must
        // rule them out.
        QTest::newRow("off the subnet, its network and broadcast addresses, the PC itself")
            << router
            << QStringList{"10.8.0.5 5", "192.168.60.0 6", "192.168.60.255 7", "192.168.60.10 8"}
            << QStringList{"10.8.0.5", "192.168.60.0", "192.168.60.255", "192.168.60.10"} << "";
        // The distance is counted from .10: .9 and .11 are 1 away, .8 and .12 are 2, .5 is 5 and
        // .200 is 190. Both ties go to the lower address, so .8 takes the third place and .12 is
        // left out.
        QTest::newRow("crowded: the three closest to the PC, lower address on a tie")
            << router << QStringList{"192.168.60.200 200", "192.168.60.5 5", "192.168.60.12 12",
                                     "192.168.60.11 11",   "192.168.60.9 9", "192.168.60.8 80"}
            << QStringList{"192.168.60.200", "192.168.60.5", "192.168.60.12",
                           "192.168.60.11",  "192.168.60.9", "192.168.60.8"}
            << "192.168.60.9 192.168.60.11 192.168.60.8";
        // .9 and .11 are nearest but do not answer. Of the rest .3 is 7 away and .40 is 30, so the
        // limit of three has to be applied after the web check, not before.
        QTest::newRow("closer ones without a page make room for farther ones")
            << router
            << QStringList{"192.168.60.9 9", "192.168.60.11 11", "192.168.60.40 40",
                           "192.168.60.3 3"}
            << QStringList{"192.168.60.40", "192.168.60.3"} << "192.168.60.3 192.168.60.40";
    }
    void decisions()
    {
        QFETCH(QStringList, record);
        QFETCH(QStringList, now);
        QFETCH(QStringList, answering);
        QFETCH(QString, offers);

        const LanFacts lan{{{ip("192.168.60.10"), 24}}, ip("192.168.60.1")};
        std::set<std::uint32_t> answered;
        for (const QString& address : answering)
            answered.insert(QHostAddress(address).toIPv4Address());
        // newHosts removes what is known or cannot be a device; chooseOffers then keeps those that
        // answered, sorts them by distance and cuts the list.
        const std::vector<NewDevice> chosen =
            chooseOffers(newHosts(entries(record), entries(now), lan), answered);
        QCOMPARE(addresses(chosen), offers);
    }

    // Entries that hold no hardware address (still resolving, given up) are no hosts yet.
    void unresolvedEntriesAreNotNew()
    {
        // No router is known here, so nothing is left out on its account.
        const LanFacts lan{{{ip("192.168.60.10"), 24}}, std::nullopt};
        const std::vector<NeighbourEntry> now{entry("192.168.60.20 20", NeighbourState::incomplete),
                                              entry("192.168.60.21 21", NeighbourState::failed),
                                              entry("192.168.60.22 22", NeighbourState::stale)};
        // The stale entry counts: its MAC is old but still there.
        QCOMPARE(addresses(newHosts({}, now, lan)), QStringLiteral("192.168.60.22"));
    }

    void offerSentence()
    {
        QCOMPARE(newDeviceSentence("192.168.60.57"),
                 QStringLiteral("A new device answers at 192.168.60.57. It may be your "
                                "controller, whose answer did not reach this PC."));
    }

    void search_data()
    {
        // before runs ahead of the record and after runs between the record and the search.
        QTest::addColumn<std::function<void(Fixture&)>>("before");
        QTest::addColumn<std::function<void(Fixture&)>>("after");
        QTest::addColumn<QString>("offers");

        const auto nothing = std::function<void(Fixture&)>([](Fixture&) {});
        QTest::newRow("a host that appears after the record")
            << std::function<void(Fixture&)>([](Fixture& f) {
                   f.lan->addEntry("192.168.60.1", mac(1));
                   f.lan->webServers.insert(ip("192.168.60.1"));
               })
            << std::function<void(Fixture&)>([](Fixture& f) { f.host("192.168.60.57", 57, true); })
            << "192.168.60.57";
        QTest::newRow("one that was there before") << std::function<void(Fixture&)>([](Fixture& f) {
            f.host("192.168.60.57", 57, true);
            // The entry is in the table when the record is taken. Being stale does not stop it
            // from counting as known.
            f.lan->addEntry("192.168.60.57", mac(57), NeighbourState::stale);
        }) << nothing << "";
        QTest::newRow("one that appears but serves no page")
            << nothing
            << std::function<void(Fixture&)>([](Fixture& f) { f.host("192.168.60.57", 57, false); })
            << "";
        // The router is missing from the record and serves a page, so it passes as new and has to
        // be left out by its address.
        QTest::newRow("a router that came up since is not offered")
            << nothing
            << std::function<void(Fixture&)>([](Fixture& f) { f.host("192.168.60.1", 1, true); })
            << "";
        QTest::newRow("crowded: every address answers")
            << nothing << std::function<void(Fixture&)>([](Fixture& f) {
                   // The loop also covers the router at .1 and the PC's own .10, and neither may
                   // be offered. The three nearest are the same as in the crowded row of
                   // decisions_data.
                   for (int last = 1; last < 255; ++last) {
                       const QString address = QStringLiteral("192.168.60.%1").arg(last);
                       f.host(address.toLatin1().constData(), std::uint8_t(last), true);
                   }
               })
            << "192.168.60.9 192.168.60.11 192.168.60.8";
    }
    void search()
    {
        QFETCH(std::function<void(Fixture&)>, before);
        QFETCH(std::function<void(Fixture&)>, after);
        QFETCH(QString, offers);

        Fixture fixture;
        before(fixture);
        // The record must be taken before after() changes the LAN, or the new host would already
        // be in it.
        fixture.search->recordBaseline(adapter());
        after(fixture);
        QCOMPARE(addresses(fixture.run()), offers);
        QCOMPARE(fixture.outcome, NewDeviceSearch::Outcome::searched);
        // The whole subnet swept, each address once, the PC's own not at all.
        QCOMPARE(fixture.lan->sent.size(), std::size_t(253));
        // The 253 above are the 254 host addresses of a /24 less the PC's own, which is looked for
        // here by itself.
        QVERIFY(std::find(fixture.lan->sent.begin(), fixture.lan->sent.end(), ip("192.168.60.10"))
                == fixture.lan->sent.end());
        // Only new hosts are asked for a page, and a crowded LAN costs a handful of checks.
        QVERIFY(fixture.lan->checked.size() <= 8);
        // The router is left out before the web check, so it is not even asked for a page.
        for (std::uint32_t checked : fixture.lan->checked)
            QVERIFY(checked != ip("192.168.60.1"));
    }

    // Whoever picked the adapter, nothing leaves through a VPN or a link of unknown kind.
    void refusedAdapterSendsNothing_data()
    {
        QTest::addColumn<LinkType>("link");
        QTest::newRow("VPN") << LinkType::vpn;
        QTest::newRow("point-to-point") << LinkType::pointToPoint;
        QTest::newRow("not known") << LinkType::unknown;
    }
    void refusedAdapterSendsNothing()
    {
        QFETCH(LinkType, link);
        Fixture fixture;
        // This host would be offered on an accepted adapter, so the empty result comes from the
        // refusal.
        fixture.host("192.168.60.57", 57, true);
        fixture.search->recordBaseline(adapter(link));
        QCOMPARE(addresses(fixture.run()), QString());
        // A refusal still ends with finished; the outcome is what tells it from a search that
        // found nothing.
        QCOMPARE(fixture.outcome, NewDeviceSearch::Outcome::refused);
        // The adapter is turned down before a sender is opened, not merely before the first
        // packet.
        QCOMPARE(fixture.sendersOpened, 0);
        QVERIFY(fixture.lan->sent.empty());
        QVERIFY(fixture.lan->checked.empty());
    }

    // Without a record (the home screen's search) every host with a page but the router counts.
    void withoutRecordEveryHostButTheRouter()
    {
        Fixture fixture;
        fixture.host("192.168.60.1", 1, true);
        fixture.host("192.168.60.30", 30, true);
        // .31 is only in the neighbour table and not among the hosts on the wire, so it has to be
        // found there.
        fixture.lan->addEntry("192.168.60.31", mac(31));
        fixture.lan->webServers.insert(ip("192.168.60.31"));
        QSignalSpy spy(fixture.search.get(), &NewDeviceSearch::finished);
        // Takes the adapter directly because no record has set one. Fixture::run() uses the form
        // without an argument and cannot serve here.
        fixture.search->search(adapter());
        QVERIFY(spy.wait(20000));
        QCOMPARE(addresses(spy.first().first().value<QList<NewDevice>>()),
                 QStringLiteral("192.168.60.30 192.168.60.31"));
    }

    // A search cancelled, or started again, says nothing of the old run, and a search that is
    // destroyed while its checks are out is never called back.
    void cancelledSearchIsSilent()
    {
        Fixture fixture;
        fixture.search->recordBaseline(adapter());
        fixture.host("192.168.60.57", 57, true);
        // The fake LAN keeps the callbacks of the web checks in held, which lets the test choose
        // when they are answered.
        fixture.lan->holdChecks = true;
        QSignalSpy spy(fixture.search.get(), &NewDeviceSearch::finished);
        fixture.search->search();
        // Waits until at least one check is out, so that cancel() meets a search in the middle of
        // its work.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.lan->held.empty(), 20000);
        fixture.search->cancel();
        QVERIFY(!fixture.search->running());
        // The answers arrive after the cancel and must not bring the old run back to life.
        for (const auto& answer : fixture.lan->held)
            answer(true);
        // Gives a signal that was queued by those answers time to arrive before the count is
        // checked.
        QTest::qWait(20);
        QCOMPARE(spy.size(), 0);
        // Emptied so that the next wait sees the second run's checks and not the first's.
        fixture.lan->held.clear();
        fixture.search->search();
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.lan->held.empty(), 20000);
        // The search is destroyed while the fake LAN still holds its callbacks. Calling them below
        // must not reach the destroyed object.
        fixture.search.reset();
        for (const auto& answer : fixture.lan->held)
            answer(true);
    }
};

// QCoreApplication provides the event loop that the spies and timed waits depend on.
QTEST_GUILESS_MAIN(TestNewDevices)
#include "tst_new_devices.moc"
