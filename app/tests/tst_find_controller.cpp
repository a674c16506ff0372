// "Find controller" on the settings screen, on a fake LAN: offered only with a stored BSSID,
// the search through the adapter towards the stored address (never through a VPN), the address
// put in the field, the message bar as read and as drawn, progress, cancel, and a screen left
// while it searches.
#include "fake_lan.h"
#include "fakes/app_test_fixture.h"
#include "views/settings_page.h"

#include <QtTest>

#include <optional>

using namespace zel;
using pc_network::LinkType;
using pc_network::testing::FakeLan;
using pc_network::testing::ip;
using pc_network::testing::lanAdapter;

namespace {

const pc_network::MacAddress controllerMac{0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
// The fake LAN answers only through this adapter.
const int lanIndex = 3;

pc_network::Adapter ethernet()
{
    return lanAdapter("eth0", lanIndex, "192.168.60.10", 24);
}

pc_network::Adapter vpn()
{
    return lanAdapter("vpn0", 9, "10.8.0.2", 24, LinkType::vpn);
}

// The fixture's services with a LAN of fakes behind the finder, and the kernel's view towards
// an address (by default: the Ethernet adapter carries the route) with the questions recorded.
struct FindFixture
{
    testing::AppTestFixture app;
    std::shared_ptr<FakeLan> lan = std::make_shared<FakeLan>();
    pc_network::KernelView view{ethernet(), {ethernet()}};
    QList<QString> askedTowards;
    int findersMade = 0;

    FindFixture()
    {
        app.preferences->values.insert("ip", "192.168.60.23");
        app.preferences->values.insert("bssid", "24:0a:c4:5e:71:a2");
        services::setControllerFinderFactory([this] {
            ++findersMade;
            return std::make_unique<pc_network::ControllerFinder>(
                pc_network::testing::fakeServices(lan, lanIndex));
        });
        services::setKernelViewLookup([this](std::uint32_t address) {
            askedTowards << QHostAddress(address).toString();
            return view;
        });
    }
};

QString withoutIsolates(QString text)
{
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

} // namespace

class TestFindController : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_quiet;

private slots:
    void init() { m_quiet.emplace(); }
    void cleanup() { m_quiet.reset(); }

    void offeredOnlyWithAStoredBssid_data()
    {
        QTest::addColumn<QString>("stored"); // empty: no key
        QTest::addColumn<bool>("offered");
        QTest::newRow("none") << "" << false;
        QTest::newRow("as the setup stores it") << "24:0a:c4:5e:71:a2" << true;
        QTest::newRow("not a hardware address") << "<b>x</b>" << false;
    }
    void offeredOnlyWithAStoredBssid()
    {
        QFETCH(QString, stored);
        QFETCH(bool, offered);
        testing::AppTestFixture fixture;
        if (!stored.isEmpty())
            fixture.preferences->values.insert("bssid", stored);
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        QCOMPARE(state.canFind(), offered);
        QCOMPARE(state.bssid(), offered ? stored : QString());
    }

    void foundAddressGoesInTheFieldForTheUserToSubmit()
    {
        FindFixture fixture;
        fixture.lan->hosts[ip("192.168.60.137")] = controllerMac;
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        QSignalSpy progress(&state, &SettingsPageState::searchChanged);

        state.findController();
        QVERIFY(state.searching());
        QCOMPARE(fixture.askedTowards, QList<QString>{"192.168.60.23"});
        QTRY_COMPARE(state.text(), QStringLiteral("192.168.60.137"));
        QVERIFY(!state.searching());
        QCOMPARE(state.message(), QStringLiteral("Found at 192.168.60.137"));
        QCOMPARE(state.messageDisplay(), QStringLiteral("Found at \u2068192.168.60.137\u2069"));
        QVERIFY(progress.size() > 2);
        // Nothing is stored until the user presses Submit.
        QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.60.23"));
    }

    // The found message's "Use this address" stores as Submit does, with its message; a store
    // that fails says so and keeps the offer for another try.
    void useThisAddressStoresAsSubmitDoes_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("stored") << false;
        QTest::newRow("write fails") << true;
    }
    void useThisAddressStoresAsSubmitDoes()
    {
        QFETCH(bool, fails);
        FindFixture fixture;
        fixture.lan->hosts[ip("192.168.60.137")] = controllerMac;
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        fixture.app.preferences->failWrites = fails;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.findController();
        QTRY_COMPARE(state.messageAddress(), QStringLiteral("192.168.60.137"));
        // The user edits the field meanwhile: the offer is the found address, not the field.
        state.setText("10.0.0.1");

        state.useFoundAddress();
        if (fails) {
            QTRY_COMPARE(state.message(),
                         QStringLiteral("The address could not be saved: the disk is full."));
            QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.60.23"));
            return;
        }
        QTRY_COMPARE(state.message(), QStringLiteral("Submitted: 192.168.60.137"));
        QCOMPARE(state.messageAddress(), QString());
        QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.60.137"));
        QCOMPARE(fixture.app.preferences->writes, 1);
        QCOMPARE(state.text(), QStringLiteral("10.0.0.1"));
    }

    void progressNamesTheSubnet()
    {
        FindFixture fixture;
        fixture.lan->holdChecks = true;
        fixture.lan->hosts[ip("192.168.60.200")] = controllerMac; // late in the sweep
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.findController();
        QTRY_VERIFY(
            state.searchProgress().startsWith(QStringLiteral("Searching 192.168.60.0/24: ")));
        QTRY_VERIFY(state.searchFraction() > 0);
        state.cancelFind();
        QVERIFY(!state.searching());
        QVERIFY(state.searchProgress().isEmpty());
        QCOMPARE(state.message(), QString());
        QCOMPARE(state.text(), QStringLiteral("192.168.60.23"));
    }

    void notFoundSaysWhatToCheck()
    {
        FindFixture fixture;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.findController();
        QTRY_VERIFY(!state.message().isEmpty());
        QVERIFY(!state.searching());
        QVERIFY2(
            state.message().startsWith(QStringLiteral("Controller not found in 192.168.60.0/24.")),
            qPrintable(state.message()));
        QCOMPARE(state.text(), QStringLiteral("192.168.60.23"));
    }

    // A stored value that cannot be the controller's address asks for the default route's way.
    void unusableStoredAddressAsksForTheDefaultRoute_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not an address") << "not an address";
        QTest::newRow("0.0.0.0") << "0.0.0.0";
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("multicast") << "224.0.0.251";
        QTest::newRow("broadcast") << "255.255.255.255";
    }
    void unusableStoredAddressAsksForTheDefaultRoute()
    {
        QFETCH(QString, stored);
        FindFixture fixture;
        fixture.app.preferences->values.insert("ip", stored);
        fixture.view = {};
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.findController();
        QCOMPARE(fixture.askedTowards, QList<QString>{"1.1.1.1"});
        QVERIFY(!state.searching());
        QCOMPARE(state.message(), QStringLiteral("No network connection leads to the controller. "
                                                 "Connect this PC to your home network and try "
                                                 "again."));
        QCOMPARE(fixture.findersMade, 0);
    }

    // The way to the stored address leads into a VPN (its routes 0.0.0.0/1 and 128.0.0.0/1
    // cover every address): the search takes the WiFi adapter, or the only LAN adapter; with
    // neither it refuses, names the VPN and sends nothing. The fake LAN answers only through the
    // adapter of index lanIndex.
    void routeIntoVpn_data()
    {
        QTest::addColumn<std::vector<pc_network::Adapter>>("adapters");
        QTest::addColumn<QString>("refusal"); // empty: searched through lanIndex and found

        const pc_network::Adapter wifi =
            lanAdapter("wlan0", lanIndex, "192.168.60.10", 24, LinkType::wifi);
        const pc_network::Adapter otherWired = lanAdapter("eth1", 5, "192.168.77.10", 24);
        QTest::newRow("WiFi beside Ethernet")
            << std::vector<pc_network::Adapter>{vpn(), otherWired, wifi} << "";
        QTest::newRow("the only LAN adapter")
            << std::vector<pc_network::Adapter>{vpn(), ethernet()} << "";
        QTest::newRow("nothing else")
            << std::vector<pc_network::Adapter>{vpn()}
            << "The way to 192.168.60.23 leads through vpn0, a VPN: the search would leave your "
               "home network. Disconnect vpn0 and try again.";
        QTest::newRow("two wired adapters, no WiFi")
            << std::vector<pc_network::Adapter>{vpn(), ethernet(), otherWired}
            << "The way to 192.168.60.23 leads through vpn0, a VPN: the search would leave your "
               "home network. Disconnect vpn0 and try again.";
    }
    void routeIntoVpn()
    {
        QFETCH(std::vector<pc_network::Adapter>, adapters);
        QFETCH(QString, refusal);
        FindFixture fixture;
        fixture.view = {vpn(), adapters};
        fixture.lan->hosts[ip("192.168.60.137")] = controllerMac;
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.findController();
        QCOMPARE(fixture.askedTowards, QList<QString>{"192.168.60.23"});
        if (refusal.isEmpty()) {
            QTRY_COMPARE(state.text(), QStringLiteral("192.168.60.137"));
            return;
        }
        QVERIFY(!state.searching());
        QCOMPARE(state.message(), refusal);
        QCOMPARE(
            state.messageDisplay(),
            QString(refusal).replace(QStringLiteral("vpn0"), QStringLiteral("\u2068vpn0\u2069")));
        QTest::qWait(50);
        QCOMPARE(fixture.findersMade, 0);
        QVERIFY(fixture.lan->sent.empty());
        QVERIFY(fixture.lan->checked.empty());
    }

    // Every message of the bar is drawn: the drawn text is the message itself, with the outside
    // text in it isolated.
    void everyMessageIsDrawn_data()
    {
        QTest::addColumn<std::function<void(FindFixture&)>>("setUp");
        QTest::addColumn<bool>("submit"); // else Find controller
        QTest::addColumn<QString>("startsWith");

        const auto nothing = std::function<void(FindFixture&)>([](FindFixture&) {});
        QTest::newRow("submitted") << nothing << true << "Submitted: ";
        QTest::newRow("found") << std::function<void(FindFixture&)>([](FindFixture& fixture) {
            fixture.lan->addEntry("192.168.60.137", controllerMac);
            fixture.lan->webServers.insert(ip("192.168.60.137"));
        }) << false << "Found at ";
        QTest::newRow("not found") << nothing << false << "Controller not found in ";
        QTest::newRow("no IPv4 address")
            << std::function<void(FindFixture&)>([](FindFixture& fixture) {
                   pc_network::Adapter bare = ethernet();
                   bare.ipv4.clear();
                   fixture.view = {bare, {bare}};
               })
            << false << "This PC has no IPv4 address";
        QTest::newRow("no route") << std::function<void(FindFixture&)>([](FindFixture& fixture) {
            fixture.view = {};
        }) << false << "No network connection leads";
        QTest::newRow("through a VPN")
            << std::function<void(FindFixture&)>([](FindFixture& fixture) {
                   fixture.view = {vpn(), {vpn()}};
               })
            << false << "The way to 192.168.60.23 leads through ";
        QTest::newRow("several LAN adapters") << std::function<void(FindFixture&)>([](FindFixture&
                                                                                          fixture) {
            fixture.view = {std::nullopt, {ethernet(), lanAdapter("eth1", 5, "192.168.77.10", 24)}};
        }) << false << "The search could leave through ";
        // The kernel's two answers disagree (the adapter changed between them): the finder's
        // own guard refuses the adapter as listed now.
        QTest::newRow("refused by the finder")
            << std::function<void(FindFixture&)>([](FindFixture& fixture) {
                   pc_network::Adapter changed = ethernet();
                   changed.link = LinkType::vpn;
                   fixture.view = {ethernet(), {changed}};
               })
            << false << "The way to 192.168.60.23 leads through ";
    }
    void everyMessageIsDrawn()
    {
        QFETCH(std::function<void(FindFixture&)>, setUp);
        QFETCH(bool, submit);
        QFETCH(QString, startsWith);
        FindFixture fixture;
        setUp(fixture);
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        if (submit)
            state.submit();
        else
            state.findController();
        QTRY_VERIFY_WITH_TIMEOUT(!state.message().isEmpty(), 20000);
        QVERIFY2(state.message().startsWith(startsWith), qPrintable(state.message()));
        QVERIFY(!state.messageDisplay().isEmpty());
        QCOMPARE(withoutIsolates(state.messageDisplay()), state.message());
    }

    void leavingTheScreenWhileSearchingEndsIt()
    {
        FindFixture fixture;
        fixture.lan->hosts[ip("192.168.60.137")] = controllerMac;
        fixture.lan->webServers.insert(ip("192.168.60.137"));
        fixture.lan->holdChecks = true;
        auto state = std::make_unique<SettingsPageState>();
        QTRY_VERIFY(state->isReady());
        state->findController();
        QTRY_VERIFY(!fixture.lan->held.empty());
        state.reset();
        // A check that answers after the screen went changes nothing and breaks nothing.
        for (const auto& answer : fixture.lan->held)
            answer(true);
        QTest::qWait(50);
        QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.60.23"));
        QVERIFY(fixture.app.unhandled.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFindController)
#include "tst_find_controller.moc"
