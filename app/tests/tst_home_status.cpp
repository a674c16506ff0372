// The home screen's status on a fake LAN: when it checks (first frame, back on top, window
// active again, "Check again", never while covered), what it says, and the road back to a
// controller that has moved: Find, found, "Use this address", stored as Settings stores it.
#include "fake_lan.h"
#include "fakes/app_test_fixture.h"
#include "views/home_page.h"
#include "views/new_devices_state.h"

#include <QSignalSpy>
#include <QtTest>

#include <optional>

using namespace zel;
using pc_network::testing::ip;

namespace {

const pc_network::MacAddress controllerMac{0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
const pc_network::MacAddress printerMac{0x00, 0x1b, 0xa9, 0x10, 0x20, 0x30};

// The fixture's PC on WiFi (wlan0, 192.168.1.20/24) with the controller's address and BSSID
// stored, and the home screen on top after its first frame.
struct HomeFixture
{
    testing::AppTestFixture app;

    HomeFixture()
    {
        app.preferences->values.insert("ip", "192.168.1.60");
        app.preferences->values.insert("bssid", "24:0a:c4:5e:71:a2");
    }

    void serve(const char* address, const pc_network::MacAddress& mac)
    {
        app.lan->hosts[ip(address)] = mac;
        app.lan->webServers.insert(ip(address));
        app.lan->addEntry(address, mac);
    }

    void show(HomePageState& state)
    {
        state.setOnTop(true);
        app.window->reportActive(true);
        app.window->reportFirstFrame();
    }
};

} // namespace

class TestHomeStatus : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_quiet;

private slots:
    void init() { m_quiet.emplace(); }
    void cleanup() { m_quiet.reset(); }

    void checksAtTheRightMoments()
    {
        HomeFixture fixture;
        fixture.serve("192.168.1.60", controllerMac);
        const auto& checked = fixture.app.lan->checked;
        HomePageState state;
        state.setOnTop(true);
        fixture.app.window->reportActive(true);
        QTest::qWait(20);
        // Nothing before the first frame, and nothing shown while nothing is known.
        QVERIFY(checked.empty());
        QCOMPARE(state.status(), QString());

        fixture.app.window->reportFirstFrame();
        QTRY_COMPARE(state.status(), QStringLiteral("Controller answers at 192.168.1.60"));
        QCOMPARE(state.statusDisplay(),
                 QStringLiteral("Controller answers at \u2068192.168.1.60\u2069"));
        QCOMPARE(checked.size(), std::size_t(1));
        QVERIFY(!state.canFind());

        // No timer of its own: it stays quiet until something happens.
        QTest::qWait(200);
        QCOMPARE(checked.size(), std::size_t(1));

        // Covered by another screen: neither the window nor anything else makes it check.
        state.setOnTop(false);
        fixture.app.window->reportActive(false);
        fixture.app.window->reportActive(true);
        state.checkAgain();
        QTest::qWait(50);
        QCOMPARE(checked.size(), std::size_t(1));

        // Back on top, then the window active again, then "Check again".
        state.setOnTop(true);
        QTRY_COMPARE(checked.size(), std::size_t(2));
        fixture.app.window->reportActive(false);
        fixture.app.window->reportActive(true);
        QTRY_COMPARE(checked.size(), std::size_t(3));
        QTRY_VERIFY(!state.checking());
        state.checkAgain();
        QTRY_COMPARE(checked.size(), std::size_t(4));
        QTRY_VERIFY(!state.checking());
        QCOMPARE(state.status(), QStringLiteral("Controller answers at 192.168.1.60"));
    }

    void statuses_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canFind");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("bssid"); // empty: none stored
        const QString ours = QStringLiteral("24:0a:c4:5e:71:a2");
        QTest::newRow("nothing stored")
            << std::optional<QString>() << QString() << false << false << ours;
        QTest::newRow("the controller")
            << std::optional<QString>("192.168.1.60") << "Controller answers at 192.168.1.60"
            << false << true << ours;
        // Without the BSSID a printer's page is only a web page, and so is the controller's.
        QTest::newRow("no BSSID, a printer")
            << std::optional<QString>("192.168.1.61")
            << "A web page answers at 192.168.1.61; this PC cannot tell whether it is the "
               "controller."
            << false << true << QString();
        QTest::newRow("no BSSID, the controller")
            << std::optional<QString>("192.168.1.60")
            << "A web page answers at 192.168.1.60; this PC cannot tell whether it is the "
               "controller."
            << false << true << QString();
        QTest::newRow("a stored BSSID that is no hardware address")
            << std::optional<QString>("192.168.1.60")
            << "A web page answers at 192.168.1.60; this PC cannot tell whether it is the "
               "controller."
            << false << true << QStringLiteral("not a mac");
        QTest::newRow("BSSID stored, no neighbour entry")
            << std::optional<QString>("192.168.1.62")
            << "Something answers at 192.168.1.62, but this PC cannot tell whether it is the "
               "controller."
            << false << true << ours;
        QTest::newRow("another device")
            << std::optional<QString>("192.168.1.61")
            << "Another device answers at 192.168.1.61: the controller has moved." << true << true
            << ours;
        QTest::newRow("silence") << std::optional<QString>("192.168.1.99")
                                 << "No answer from the controller at 192.168.1.99." << true << true
                                 << ours;
        QTest::newRow("pasted URL")
            << std::optional<QString>("http://192.168.1.60/")
            << "The card opens http://http://192.168.1.60//, which does not lead to a controller: "
               "correct the address in Settings."
            << false << false << ours;
        QTest::newRow("blanks") << std::optional<QString>(" 192.168.1.60")
                                << "The card opens http:// 192.168.1.60/, which does not lead to a "
                                   "controller: correct the address in Settings."
                                << false << false << ours;
        QTest::newRow("empty") << std::optional<QString>("")
                               << "The card opens http:///, which does not lead to a controller: "
                                  "correct the address in Settings."
                               << false << false << ours;
    }
    void statuses()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, status);
        QFETCH(bool, canFind);
        QFETCH(bool, requested);
        QFETCH(QString, bssid);
        HomeFixture fixture;
        fixture.app.preferences->values.remove("ip");
        if (stored)
            fixture.app.preferences->values.insert("ip", *stored);
        if (bssid.isEmpty())
            fixture.app.preferences->values.remove("bssid");
        else
            fixture.app.preferences->values.insert("bssid", bssid);
        fixture.serve("192.168.1.60", controllerMac);
        fixture.serve("192.168.1.61", printerMac);
        // A web server behind a router: no entry names its hardware address.
        fixture.app.lan->webServers.insert(ip("192.168.1.62"));
        HomePageState state;
        fixture.show(state);
        QTRY_VERIFY(!state.checking());
        QCOMPARE(state.status(), status);
        QCOMPARE(state.canFind(), canFind);
        QCOMPARE(fixture.app.lan->checked.empty(), !requested);
        QVERIFY(fixture.app.unhandled.isEmpty());
    }

    // While a check runs the screen says so and nothing older: at the first check, on "Check
    // again" and right after the address changed (the new address at once).
    void saysCheckingWhileItChecks()
    {
        HomeFixture fixture;
        fixture.serve("192.168.1.60", controllerMac);
        fixture.serve("192.168.1.61", printerMac);
        fixture.app.lan->holdChecks = true;
        HomePageState state;
        fixture.show(state);
        QTRY_COMPARE(fixture.app.lan->held.size(), std::size_t(1));
        QCOMPARE(state.status(), QStringLiteral("Checking 192.168.1.60\u2026"));
        QCOMPARE(state.statusDisplay(), QStringLiteral("Checking \u2068192.168.1.60\u2069\u2026"));
        QVERIFY(state.checking());
        fixture.app.lan->held.back()(true);
        QTRY_COMPARE(state.status(), QStringLiteral("Controller answers at 192.168.1.60"));
        QVERIFY(!state.checking());

        state.checkAgain();
        QCOMPARE(state.status(), QStringLiteral("Checking 192.168.1.60\u2026"));
        QTRY_COMPARE(fixture.app.lan->held.size(), std::size_t(2));
        fixture.app.lan->held.back()(true);
        QTRY_COMPARE(state.status(), QStringLiteral("Controller answers at 192.168.1.60"));

        // Settings stored another address; home comes back on top.
        state.setOnTop(false);
        fixture.app.preferences->values.insert("ip", "192.168.1.61");
        QStringList shown;
        connect(&state, &HomePageState::statusChanged, this, [&] { shown.append(state.status()); });
        state.setOnTop(true);
        QCOMPARE(state.status(), QStringLiteral("Checking 192.168.1.61\u2026"));
        QVERIFY(!state.canFind());
        QTRY_COMPARE(fixture.app.lan->held.size(), std::size_t(3));
        fixture.app.lan->held.back()(true);
        const QString moved = QStringLiteral("Another device answers at 192.168.1.61: the "
                                             "controller has moved.");
        QTRY_COMPARE(state.status(), moved);
        QVERIFY(state.canFind());
        // Every sentence of the round was about the new address.
        shown.removeDuplicates();
        QCOMPARE(shown, (QStringList{QStringLiteral("Checking 192.168.1.61\u2026"), moved}));
    }

    void theControllerComesBackFromHome()
    {
        HomeFixture fixture;
        // A printer has the old address; the controller answers at another one.
        fixture.serve("192.168.1.60", printerMac);
        fixture.app.lan->hosts[ip("192.168.1.137")] = controllerMac;
        fixture.app.lan->webServers.insert(ip("192.168.1.137"));
        HomePageState state;
        fixture.show(state);
        QTRY_COMPARE(state.status(),
                     QStringLiteral("Another device answers at 192.168.1.60: the controller has "
                                    "moved."));
        QVERIFY(state.canFind());

        state.findController();
        QVERIFY(state.searching());
        QTRY_COMPARE(state.foundAddress(), QStringLiteral("192.168.1.137"));
        QVERIFY(!state.searching());
        QCOMPARE(state.searchResult(), QStringLiteral("Controller found at 192.168.1.137"));
        QCOMPARE(state.searchResultDisplay(),
                 QStringLiteral("Controller found at \u2068192.168.1.137\u2069"));
        // Nothing stored until the user says so.
        QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.1.60"));

        state.useFoundAddress();
        QTRY_COMPARE(state.message(), QStringLiteral("Submitted: 192.168.1.137"));
        QCOMPARE(state.messageDisplay(), QStringLiteral("Submitted: \u2068192.168.1.137\u2069"));
        QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.1.137"));
        QCOMPARE(fixture.app.preferences->writes, 1);
        QTRY_COMPARE(state.status(), QStringLiteral("Controller answers at 192.168.1.137"));
        QVERIFY(state.foundAddress().isEmpty());
        QVERIFY(!state.canFind());

        // The card opens the new address.
        state.openWebBrowser();
        QTRY_COMPARE(fixture.app.urlOpener->opened, QStringList{"http://192.168.1.137/"});
    }

    // A store that cannot write: the message bar says why, the found address stays offered,
    // the stored address and the card stay as they were.
    void failedUseIsSaid()
    {
        HomeFixture fixture;
        fixture.serve("192.168.1.60", printerMac);
        fixture.app.lan->hosts[ip("192.168.1.137")] = controllerMac;
        fixture.app.lan->webServers.insert(ip("192.168.1.137"));
        fixture.app.preferences->failWrites = true;
        HomePageState state;
        fixture.show(state);
        QTRY_VERIFY(state.canFind());
        state.findController();
        QTRY_COMPARE(state.foundAddress(), QStringLiteral("192.168.1.137"));

        state.useFoundAddress();
        QTRY_COMPARE(state.message(),
                     QStringLiteral("The address could not be saved: the disk is full."));
        QCOMPARE(state.foundAddress(), QStringLiteral("192.168.1.137"));
        QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.1.60"));
        state.openWebBrowser();
        QTRY_COMPARE(fixture.app.urlOpener->opened, QStringList{"http://192.168.1.60/"});
    }

    // No address stored: the line below the card says where to get one, until one is stored;
    // the card still opens http://0/.
    void firstStartSaysWhatToDo()
    {
        testing::AppTestFixture app;
        HomePageState state;
        QCOMPARE(state.firstStartText(), QString());
        state.setOnTop(true);
        app.window->reportFirstFrame();
        QTRY_COMPARE(state.firstStartText(),
                     QStringLiteral("No controller yet: press Configure to set one up, or type "
                                    "its address in Settings."));
        QCOMPARE(state.status(), QString());
        state.openWebBrowser();
        QTRY_COMPARE(app.urlOpener->opened, QStringList{"http://0/"});

        app.preferences->values.insert("ip", "");
        state.checkAgain();
        QTRY_COMPARE(state.firstStartText(), QString());
    }

    // The store's notice about a damaged file: on the first home screen to read it, until the
    // user moves on; never again.
    void startNoticeIsSaidOnce()
    {
        HomeFixture fixture;
        const QString notice = QStringLiteral(
            "The settings file was damaged; it was kept as /d/preferences.ini.damaged-x and a new "
            "one was started.");
        fixture.app.preferences->startNotice = notice;
        HomePageState first;
        fixture.show(first);
        QTRY_COMPARE(first.startNotice(), notice);
        first.setOnTop(false);
        QCOMPARE(first.startNotice(), QString());
        first.setOnTop(true);
        HomePageState second;
        second.setOnTop(true);
        QTRY_VERIFY(!first.status().isEmpty());
        QTRY_VERIFY(!second.status().isEmpty());
        QCOMPARE(first.startNotice(), QString());
        QCOMPARE(second.startNotice(), QString());
    }

    void notFoundSaysWhereItLooked()
    {
        HomeFixture fixture;
        HomePageState state;
        fixture.show(state);
        QTRY_VERIFY(state.canFind());
        state.findController();
        QTRY_VERIFY(!state.searching());
        QCOMPARE(state.searchResult(),
                 QStringLiteral("Controller not found in 192.168.1.0/24. Check that it is powered "
                                "on and in reach of your WiFi, and that this PC is on the same "
                                "network."));
        QVERIFY(state.foundAddress().isEmpty());
    }

    void cancelAndLeavingEndTheSearch_data()
    {
        QTest::addColumn<int>("how"); // 0: Cancel, 1: another screen on top, 2: screen gone
        QTest::newRow("cancel") << 0;
        QTest::newRow("another screen") << 1;
        QTest::newRow("screen gone") << 2;
    }
    void cancelAndLeavingEndTheSearch()
    {
        QFETCH(int, how);
        HomeFixture fixture;
        fixture.app.lan->hosts[ip("192.168.1.137")] = controllerMac;
        fixture.app.lan->webServers.insert(ip("192.168.1.137"));
        auto state = std::make_unique<HomePageState>();
        fixture.show(*state);
        QTRY_VERIFY(state->canFind());
        // The controller's HTTP check is held, so the search is still running.
        fixture.app.lan->holdChecks = true;
        state->findController();
        QTRY_VERIFY(!fixture.app.lan->held.empty());
        QVERIFY(state->searching());
        QSignalSpy changes(state.get(), &HomePageState::searchChanged);
        if (how == 0)
            state->cancelFind();
        else if (how == 1)
            state->setOnTop(false);
        else
            state.reset();
        if (state) {
            QVERIFY(!state->searching());
            changes.clear();
        }
        // The answer that comes anyway finds nobody waiting.
        for (const auto& answer : fixture.app.lan->held)
            answer(true);
        QTest::qWait(100);
        if (state) {
            QCOMPARE(changes.size(), 0);
            QVERIFY(state->foundAddress().isEmpty());
            QVERIFY(state->searchResult().isEmpty());
        }
        QCOMPARE(fixture.app.preferences->values.value("ip"), QStringLiteral("192.168.1.60"));
        QCOMPARE(fixture.app.preferences->writes, 0);
    }

    void throughAVpnNoCheckIsMade()
    {
        HomeFixture fixture;
        fixture.app.kernel->addFullTunnelVpn();
        HomePageState state;
        fixture.show(state);
        QTRY_VERIFY(!state.checking());
        QCOMPARE(state.status(),
                 QStringLiteral("The way to 192.168.1.60 leads through vpn0, a VPN: the search "
                                "would leave your home network. Disconnect vpn0 and try again."));
        QVERIFY(fixture.app.lan->checked.empty());
    }

    // "Find new devices" with no address stored: every host with a page but the router, closest
    // first; with a record taken before, only hosts that joined since. "Use this address" stores
    // the address and the hardware address, and the home screen's check then finds it there.
    void findNewDevicesWithoutAndWithARecord()
    {
        testing::AppTestFixture app;
        const auto serve = [&app](const char* address, const pc_network::MacAddress& mac) {
            app.lan->hosts[ip(address)] = mac;
            app.lan->webServers.insert(ip(address));
        };
        serve("192.168.1.1", {0x02, 0, 0, 0, 0, 1}); // the router
        serve("192.168.1.90", printerMac);
        app.lan->addEntry("192.168.1.90", printerMac);

        NewDevicesState devices;
        QSignalSpy stored(&devices, &NewDevicesState::stored);
        devices.find();
        QVERIFY(devices.searching());
        QTRY_VERIFY_WITH_TIMEOUT(!devices.searching(), 20000);
        QCOMPARE(devices.offers().size(), 1);
        QCOMPARE(devices.offers().first().toMap().value("text").toString(),
                 "A web page answers at 192.168.1.90. It may be your controller.");

        devices.recordBaseline();
        serve("192.168.1.57", controllerMac);
        devices.find();
        QTRY_VERIFY_WITH_TIMEOUT(!devices.searching(), 20000);
        QCOMPARE(devices.offers().size(), 1);
        QCOMPARE(devices.offers().first().toMap().value("address").toString(), "192.168.1.57");
        QCOMPARE(app.preferences->writes, 0);

        devices.use("192.168.1.90"); // not offered now: nothing happens
        devices.use("192.168.1.57");
        QTRY_COMPARE(stored.size(), 1);
        QCOMPARE(app.preferences->values.value("ip"), "192.168.1.57");
        QCOMPARE(app.preferences->values.value("bssid"), "24:0a:c4:5e:71:a2");
        QVERIFY(devices.offers().isEmpty());

        HomePageState home;
        home.setOnTop(true);
        app.window->reportActive(true);
        app.window->reportFirstFrame();
        QTRY_COMPARE(home.status(), QStringLiteral("Controller answers at 192.168.1.57"));
    }

    // Nothing new: said with the subnet; a failed save is said and nothing is stored.
    void findNewDevicesFindsNothingOrCannotSave()
    {
        testing::AppTestFixture app;
        NewDevicesState devices;
        devices.recordBaseline();
        devices.find();
        QTRY_VERIFY_WITH_TIMEOUT(!devices.searching(), 20000);
        QCOMPARE(devices.result(), "No new device with a web page in 192.168.1.0/24.");

        app.lan->hosts[ip("192.168.1.57")] = controllerMac;
        app.lan->webServers.insert(ip("192.168.1.57"));
        app.preferences->failWrites = true;
        devices.find();
        QTRY_VERIFY_WITH_TIMEOUT(!devices.searching(), 20000);
        QCOMPARE(devices.offers().size(), 1);
        devices.use("192.168.1.57");
        QTRY_COMPARE(devices.result(), "The address could not be saved: the disk is full.");
        QVERIFY(!app.preferences->values.contains("ip"));
        QCOMPARE(devices.offers().size(), 1);
    }
};

QTEST_MAIN(TestHomeStatus)
#include "tst_home_status.moc"
