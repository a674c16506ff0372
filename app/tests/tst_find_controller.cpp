// "Find controller" on the settings screen, on a fake LAN: offered only with a stored BSSID,
// the search through the adapter towards the stored address, the address put in the field, the
// message bar, progress, cancel, and a screen left while it searches.
#include "fake_lan.h"
#include "fakes/app_test_fixture.h"
#include "views/settings_page.h"

#include <QtTest>

#include <optional>

using namespace zel;
using pc_network::testing::FakeLan;
using pc_network::testing::ip;

namespace {

const pc_network::MacAddress controllerMac{0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
const int lanIndex = 3;

// The fixture's services with a LAN of fakes behind the finder, and the kernel's answer to
// "which adapter leads there" recorded.
struct FindFixture
{
    testing::AppTestFixture app;
    std::shared_ptr<FakeLan> lan = std::make_shared<FakeLan>();
    QList<QString> askedTowards;
    bool adapterKnown = true;

    FindFixture()
    {
        app.preferences->values.insert("ip", "192.168.60.23");
        app.preferences->values.insert("bssid", "24:0a:c4:5e:71:a2");
        services::setControllerFinderFactory([lan = lan] {
            return std::make_unique<pc_network::ControllerFinder>(
                pc_network::testing::fakeServices(lan, lanIndex));
        });
        services::setAdapterLookup(
            [this](std::uint32_t address) -> std::optional<pc_network::Adapter> {
                askedTowards << QHostAddress(address).toString();
                if (!adapterKnown)
                    return std::nullopt;
                return pc_network::Adapter{"eth0", "eth0", lanIndex, {{ip("192.168.60.10"), 24}}};
            });
    }
};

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

    void withoutAStoredAddressTheDefaultRouteLeads()
    {
        FindFixture fixture;
        fixture.app.preferences->values.insert("ip", "not an address");
        fixture.adapterKnown = false;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.findController();
        QCOMPARE(fixture.askedTowards, QList<QString>{"1.1.1.1"});
        QVERIFY(!state.searching());
        QVERIFY(state.message().startsWith(QStringLiteral("No network connection leads")));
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
