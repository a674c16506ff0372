// The controller's status at its stored address: the judgement of an answer and a neighbour
// entry against the stored BSSID, which stored texts are checked at all, and the whole check on
// a fake LAN (the way there, the answer, the entry read after it).
#include "controller_status.h"
#include "fake_lan.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <mutex>

using namespace pc_network;
using pc_network::testing::FakeLan;
using pc_network::testing::ip;
using pc_network::testing::lanAdapter;
using Kind = ControllerStatus::Kind;

// Lets the type be a test data column. The macro specialises a Qt template, so it has to stand
// outside any namespace and ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(std::optional<pc_network::MacAddress>)

namespace {

const MacAddress controller{0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
const MacAddress printer{0x00, 0x1b, 0xa9, 0x10, 0x20, 0x30};
const int lanIndex = 3;

Adapter wifi()
{
    return lanAdapter("wlan0", lanIndex, "192.168.1.20", 24, LinkType::wifi);
}

// Has an interface index of its own, 9, apart from the LAN's 3.
Adapter vpn()
{
    return lanAdapter("tun0", 9, "10.8.0.2", 24, LinkType::vpn);
}

// A ControllerCheck with all its services faked. The order of the members matters: check is built
// by services(), which needs lan, and finished needs check. In the other direction, check is
// destroyed before resolve, view and lan, which its services use.
struct CheckFixture
{
    std::shared_ptr<FakeLan> lan = std::make_shared<FakeLan>();
    // First the adapter that the route to the address leads through, then the adapters of this PC.
    // Without a first one there is no route. Workers read it during a check, so a test sets it
    // before the start.
    KernelView view{wifi(), {wifi()}};
    // In place of the fixture's names, when set.
    std::function<std::optional<std::uint32_t>(const QString&)> resolve;
    ControllerCheck check{services()};
    QSignalSpy finished{&check, &ControllerCheck::finished};

    ControllerCheck::Services services()
    {
        ControllerCheck::Services services;
        // Called on worker threads, several at once: it only reads.
        services.kernelView = [this](std::uint32_t) { return view; };
        // HTTP and the neighbour table work on the same FakeLan, so one setup decides both the
        // answer and the entry read after it.
        services.http = std::make_unique<testing::FakeHttp>(lan);
        services.table = std::make_shared<testing::FakeTable>(lan, lanIndex);
        // Looks at the test's own function first. Among the built-in names, localhost leads to
        // this PC itself, and any name not listed has no address.
        services.resolve = [this](const QString& name) -> std::optional<std::uint32_t> {
            if (resolve)
                return resolve(name);
            if (name == QLatin1String("controller.home"))
                return ip("192.168.1.60");
            if (name == QLatin1String("localhost"))
                return ip("127.0.0.1");
            return std::nullopt;
        };
        return services;
    }

    // Runs one check to its end. If no result comes within five seconds, the caller gets a default
    // status instead of a test that hangs.
    ControllerStatus run(const QString& stored, std::optional<MacAddress> bssid = controller)
    {
        check.start(stored, bssid);
        // wait() only counts signals that arrive while it waits. So finished must come through the
        // event loop even where the outcome is clear from the text alone; emitted inside start(),
        // it would be missed here.
        if (!finished.wait(5000))
            return {};
        // Takes the result out of the spy, so a further run on the same fixture reads its own.
        return finished.takeFirst().at(0).value<ControllerStatus>();
    }
};

} // namespace

// The tests go from the inside out. First come the plain functions: the judgement, the sentences
// and the reading of the stored text. Then ControllerCheck is run as a whole through CheckFixture,
// where the stored text is resolved, the route looked at, HTTP asked and the table read. The last
// two tests use start() and cancel() directly, to see what overlapping checks do to one another.
class TestControllerStatus : public QObject
{
    Q_OBJECT

private slots:
    void judgement_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<std::optional<MacAddress>>("entry");
        QTest::addColumn<std::optional<MacAddress>>("bssid");
        QTest::addColumn<Kind>("kind");
        // Named values of the full optional type: a row's values must have exactly the type of
        // their column, so a bare MacAddress would not do.
        const std::optional<MacAddress> none;
        const std::optional<MacAddress> ours = controller;
        const std::optional<MacAddress> other = printer;
        QTest::newRow("answer, our BSSID") << true << ours << ours << Kind::answers;
        QTest::newRow("answer, another") << true << other << ours << Kind::anotherDevice;
        // A missing entry is no proof of another device, so the answer is only called unconfirmed.
        QTest::newRow("answer, no entry") << true << none << ours << Kind::unconfirmed;
        // Without a stored BSSID a printer's page looks like the controller's: it is only a
        // web page.
        QTest::newRow("answer, none stored, entry") << true << other << none << Kind::webPage;
        QTest::newRow("answer, none stored, no entry") << true << none << none << Kind::webPage;
        // The table cannot make up for a missing answer: even with the right MAC in it, silence
        // stays silence.
        QTest::newRow("silence, our BSSID in the table") << false << ours << ours << Kind::noAnswer;
        QTest::newRow("silence, another") << false << other << ours << Kind::noAnswer;
        QTest::newRow("silence, no entry") << false << none << ours << Kind::noAnswer;
        QTest::newRow("silence, none stored") << false << none << none << Kind::noAnswer;
    }
    void judgement()
    {
        QFETCH(bool, answered);
        QFETCH(std::optional<MacAddress>, entry);
        QFETCH(std::optional<MacAddress>, bssid);
        QFETCH(Kind, kind);
        QCOMPARE(judgeControllerStatus(answered, entry, bssid), kind);
    }

    void sentences_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("plain");
        QTest::newRow("checking") << Kind::checking << "Checking 192.168.1.60\u2026";
        QTest::newRow("answers") << Kind::answers << "Controller answers at 192.168.1.60";
        QTest::newRow("no BSSID") << Kind::webPage
                                  << "A web page answers at 192.168.1.60; this PC cannot tell "
                                     "whether it is the controller.";
        QTest::newRow("no entry") << Kind::unconfirmed
                                  << "Something answers at 192.168.1.60, but this PC cannot tell "
                                     "whether it is the controller.";
        QTest::newRow("moved") << Kind::anotherDevice
                               << "Another device answers at 192.168.1.60: the controller has "
                                  "moved.";
        QTest::newRow("silent") << Kind::noAnswer
                                << "No answer from the controller at 192.168.1.60.";
        QTest::newRow("not openable")
            << Kind::notOpenable
            << "The card opens http://192.168.1.60/, which does not lead to a controller: "
               "correct the address in Settings.";
    }
    void sentences()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, plain);
        ControllerStatus status;
        status.kind = kind;
        status.address = QStringLiteral("192.168.1.60");
        QCOMPARE(status.sentence(NameStyle::plain), plain);
        QString isolated = plain;
        isolated.replace(QLatin1String("192.168.1.60"), QStringLiteral("\u2068192.168.1.60\u2069"));
        QCOMPARE(status.sentence(NameStyle::isolated), isolated);
    }

    void targets_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<CheckTarget::Kind>("kind");
        using T = CheckTarget::Kind;
        QTest::newRow("address") << "192.168.1.60" << T::ipv4;
        QTest::newRow("host name") << "controller.home" << T::hostName;
        QTest::newRow("pasted URL") << "http://192.168.1.60/" << T::notOpenable;
        // The text is judged as it is stored; blanks are not trimmed away first.
        QTest::newRow("blanks around") << " 192.168.1.60 " << T::notOpenable;
        QTest::newRow("empty") << "" << T::notOpenable;
        QTest::newRow("spaces") << "   " << T::notOpenable;
        QTest::newRow("short form") << "192.168.1" << T::notOpenable;
        QTest::newRow("octet too large") << "192.168.1.256" << T::notOpenable;
        // Classic address parsers read a leading zero as octal, where 010 means 8, so the same
        // text could lead to two different hosts.
        QTest::newRow("leading zero") << "192.168.01.60" << T::notOpenable;
        QTest::newRow("all zero") << "0.0.0.0" << T::notOpenable;
        QTest::newRow("loopback") << "127.0.0.1" << T::notOpenable;
        QTest::newRow("broadcast") << "255.255.255.255" << T::notOpenable;
        // Multicast covers first octets 224 to 239 and never names a single host.
        QTest::newRow("multicast") << "239.1.2.3" << T::notOpenable;
        QTest::newRow("with a path") << "192.168.1.60/x" << T::notOpenable;
        QTest::newRow("markup") << "<b>x</b>" << T::notOpenable;
    }
    void targets()
    {
        QFETCH(QString, stored);
        QFETCH(CheckTarget::Kind, kind);
        QCOMPARE(checkTarget(stored).kind, kind);
    }

    // The whole check on a LAN of fakes: what was asked of whom, and the outcome.
    void check_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("serves");
        QTest::addColumn<std::optional<MacAddress>>("entry");
        QTest::addColumn<std::optional<MacAddress>>("bssid");
        QTest::addColumn<bool>("throughVpn");
        QTest::addColumn<Kind>("kind");
        // Kept apart from the kind, because a row must also show that outcomes known beforehand
        // cause no traffic.
        QTest::addColumn<bool>("requested"); // an HTTP check was made
        const std::optional<MacAddress> none;
        const std::optional<MacAddress> ours = controller;
        const std::optional<MacAddress> other = printer;
        QTest::newRow("controller")
            << "192.168.1.60" << true << ours << ours << false << Kind::answers << true;
        QTest::newRow("printer") << "192.168.1.60" << true << other << ours << false
                                 << Kind::anotherDevice << true;
        QTest::newRow("silence") << "192.168.1.60" << false << none << ours << false
                                 << Kind::noAnswer << true;
        QTest::newRow("no BSSID stored")
            << "192.168.1.60" << true << other << none << false << Kind::webPage << true;
        QTest::newRow("by name") << "controller.home" << true << ours << ours << false
                                 << Kind::answers << true;
        QTest::newRow("unknown name")
            << "nowhere.home" << true << ours << ours << false << Kind::unresolved << false;
        QTest::newRow("name of this PC")
            << "localhost" << true << ours << ours << false << Kind::notOpenable << false;
        QTest::newRow("pasted URL") << "http://192.168.1.60/" << true << ours << ours << false
                                    << Kind::notOpenable << false;
        // Server and entry would both give a good result; only the way through tun0 makes the
        // check stop before HTTP.
        QTest::newRow("through a VPN")
            << "192.168.1.60" << true << ours << ours << true << Kind::refused << false;
    }
    void check()
    {
        QFETCH(QString, stored);
        QFETCH(bool, serves);
        QFETCH(std::optional<MacAddress>, entry);
        QFETCH(std::optional<MacAddress>, bssid);
        QFETCH(bool, throughVpn);
        QFETCH(Kind, kind);
        QFETCH(bool, requested);
        CheckFixture fixture;
        if (serves)
            fixture.lan->webServers.insert(ip("192.168.1.60"));
        if (entry)
            fixture.lan->addEntry("192.168.1.60", *entry);
        // The route now leads through the VPN although the Wi-Fi adapter is still there.
        if (throughVpn)
            fixture.view = KernelView{vpn(), {wifi(), vpn()}};

        const ControllerStatus status = fixture.run(stored, bssid);
        QCOMPARE(status.kind, kind);
        // The status carries the text as it was stored: for controller.home the name and not the
        // address it resolved to.
        QCOMPARE(status.address, stored);
        // One request at most, with no second try after silence.
        QCOMPARE(fixture.lan->checked.size(), std::size_t(requested ? 1 : 0));
        if (requested)
            QCOMPARE(fixture.lan->checked.front(), ip("192.168.1.60"));
        if (kind == Kind::refused) {
            QCOMPARE(status.sentence(NameStyle::plain),
                     QStringLiteral("The way to 192.168.1.60 leads through tun0, a VPN: the "
                                    "search would leave your home network. Disconnect tun0 and "
                                    "try again."));
        }
    }

    void noRouteIsAPlainStatus()
    {
        CheckFixture fixture;
        // Adapters exist, but none of them leads to the address. This is reported as a status of
        // its own, without an HTTP check.
        fixture.view = KernelView{std::nullopt, {wifi()}};
        const ControllerStatus status = fixture.run(QStringLiteral("10.20.30.40"));
        QCOMPARE(status.kind, Kind::noRoute);
        QCOMPARE(status.sentence(NameStyle::plain),
                 QStringLiteral("No network connection of this PC leads to 10.20.30.40."));
        QVERIFY(fixture.lan->checked.empty());
    }

    // A name whose DNS server does not answer: each new check (every return to home) joins the
    // lookup that still runs, a newer name replaces one that waits, and never more than one
    // lookup blocks at a time.
    void slowLookupsNeverPileUp()
    {
        CheckFixture fixture;
        fixture.lan->webServers.insert(ip("192.168.1.60"));
        fixture.lan->addEntry("192.168.1.60", controller);
        // Starts at 0, so each lookup blocks until the test releases it, like a DNS server that
        // does not answer.
        QSemaphore answer;
        std::atomic<int> inside{0};
        std::atomic<int> mostInside{0};
        // Guards asked, which the workers write and the test thread reads.
        std::mutex mutex;
        QStringList asked;
        fixture.resolve = [&](const QString& name) -> std::optional<std::uint32_t> {
            {
                const std::lock_guard lock(mutex);
                asked.append(name);
            }
            mostInside = std::max(mostInside.load(), ++inside);
            answer.acquire();
            --inside;
            return ip("192.168.1.60");
        };
        auto askedNames = [&] {
            const std::lock_guard lock(mutex);
            return asked;
        };

        fixture.check.start(QStringLiteral("slow.home"), controller);
        // Makes sure the first lookup is really blocked before the other checks are started.
        QTRY_COMPARE(askedNames().size(), 1);
        // Cancelling does not stop a blocked lookup. Each new start for the same name has to join
        // it, so five rounds add no further entry to asked.
        for (int back = 0; back < 5; ++back) {
            fixture.check.cancel();
            fixture.check.start(QStringLiteral("slow.home"), controller);
        }
        fixture.check.start(QStringLiteral("second.home"), controller);
        // Takes the place of second.home, which was still waiting behind the blocked lookup and so
        // is never asked.
        fixture.check.start(QStringLiteral("third.home"), controller);
        // One release for each of the three names, so a lookup of second.home would show up in
        // asked rather than block. Only two are used.
        answer.release(3);
        QVERIFY(fixture.finished.wait(5000));
        QCOMPARE(fixture.finished.at(0).at(0).value<ControllerStatus>().address,
                 QStringLiteral("third.home"));
        QTest::qWait(50);
        // Seven checks were replaced or cancelled on the way; only the newest may report.
        QCOMPARE(fixture.finished.size(), 1);
        QCOMPARE(askedNames(), (QStringList{"slow.home", "third.home"}));
        QCOMPARE(mostInside.load(), 1);

        // The same name again, once nothing runs: asked anew.
        fixture.finished.clear();
        fixture.check.start(QStringLiteral("slow.home"), controller);
        answer.release();
        QVERIFY(fixture.finished.wait(5000));
        QCOMPARE(fixture.finished.at(0).at(0).value<ControllerStatus>().kind, Kind::answers);
        // Two lookups from the first part and one new one: a finished lookup is not kept for
        // later.
        QCOMPARE(askedNames().size(), 3);
    }

    // A cancelled check or one replaced by a newer one says nothing more.
    void cancelledCheckStaysSilent()
    {
        CheckFixture fixture;
        fixture.lan->webServers.insert(ip("192.168.1.60"));
        fixture.lan->holdChecks = true;
        fixture.check.start(QStringLiteral("192.168.1.60"), controller);
        QTRY_COMPARE(fixture.lan->held.size(), std::size_t(1));
        fixture.check.cancel();
        // The answer comes after the cancel and would be a good one; it must not turn into a
        // result.
        fixture.lan->held.front()(true);
        QTest::qWait(50);
        QCOMPARE(fixture.finished.size(), 0);
        QVERIFY(!fixture.check.running());

        fixture.lan->holdChecks = false;
        fixture.lan->addEntry("192.168.1.60", controller);
        // Replaced at once by the next start, without a cancel() in between. Only the address of
        // the second may be reported.
        fixture.check.start(QStringLiteral("192.168.1.99"), controller);
        fixture.check.start(QStringLiteral("192.168.1.60"), controller);
        QVERIFY(fixture.finished.wait(5000));
        QTest::qWait(50);
        QCOMPARE(fixture.finished.size(), 1);
        QCOMPARE(fixture.finished.at(0).at(0).value<ControllerStatus>().address,
                 QStringLiteral("192.168.1.60"));
    }
};

// No GUI is needed, but the event loop is: results from the worker threads reach the test through
// it.
QTEST_GUILESS_MAIN(TestControllerStatus)
#include "tst_controller_status.moc"
