// The access point mode screen: its instructions, the network list and the setup page.
#include "fake_network_actions.h"
#include "fakes/app_test_fixture.h"
#include "views/ap_page.h"

#include <QSignalSpy>
#include <QtTest>

using namespace zel;
using Run = testing::FakeProcessLauncher::Run;

namespace {

pc_network::NetworkSnapshot wifiOn(const QByteArray& ssid, std::uint32_t address)
{
    pc_network::NetworkSnapshot snapshot;
    snapshot.read = true;
    snapshot.wifi = pc_network::WifiLink{pc_network::Adapter{"wlan0", "wlan0", 3, {{address, 24}}},
                                         true, ssid, 2412, false};
    return snapshot;
}

// This PC on "Home"; the controller's network in range, joined once asked for.
std::shared_ptr<pc_network::testing::FakeNetworkActions>
controllerInRange(testing::AppTestFixture& fixture)
{
    // The ids set up here come back in the recorded calls the tests compare. The scan's "dev0" and
    // "ap/c" appear in "join dev0 ZEL_RM318_Temp ap/c", and the join answer's "tmp" and "act" in
    // "leave tmp act", so a change here must be made there too.
    auto actions = std::make_shared<pc_network::testing::FakeNetworkActions>();
    actions->connection = pc_network::testing::homeOnFiveGHz();
    actions->scan = pc_network::WifiScan{"dev0", {{"ap/c", "ZEL_RM318_Temp", 2412, 60}}};
    actions->joinAnswer = {{}, {"dev0", "tmp", "act", false}};
    fixture.networkSource->set(wifiOn("Home", 0x0A000014));
    // The PC's reported network changes when the join is made, not before. The hook copies the
    // pointer to the source and keeps no reference to the fixture.
    actions->onJoin = [source = fixture.networkSource] {
        source->set(wifiOn("ZEL_RM318_Temp", 0xC0A8010A));
    };
    services::setNetworkActions(actions);
    return actions;
}

} // namespace

// Where a test needs services, it builds the fixture first, then replaces what it wants, and
// creates the page state last. Being declared last, the state is also destroyed first, while the
// fixture is still there.
class TestApPage : public QObject
{
    Q_OBJECT

private slots:
    void instructionsAreExact()
    {
        // The text is compared to the character, so the uneven spacing (the blanks before some
        // line breaks, none after "Enter") is part of what is expected. Adjacent literals join
        // with nothing between them: a blank at a seam has to stand inside the quotes.
        const QString expected =
            "1. Make sure your irrigation controller is powered on.\n\n"
            "2. Press the \"Page\" button on the controller until the screen says \"Enter AP "
            "Mode\". \n\n"
            "3. Press the \"Enter\"button. Press the \"Cursor\" button, so that the blinking "
            "cursor is "
            "next to \"YES\". \n\n"
            "4. Press the \"Enter\" button. The screen should now say \"AP Mode\". \n\n"
            "5. Tap the \"connect\" button below, and connect to the network named "
            "\"ZEL_RM318_Temp\". \n\n"
            "6. After connecting, return to this page and tap the \"Go to controller\" button "
            "below.\n\n"
            "Note that AP Mode will only be available for 5 minutes. ";
        ApPageState state;
        QCOMPARE(state.instructions(), expected);
        // These counts catch an edit made to both copies of the text at once. Six steps and the
        // closing note are seven parts, parted by six double line breaks, which makes the 12
        // newlines.
        QCOMPARE(state.instructions().size(), 544);
        QCOMPARE(state.instructions().count('\n'), 12);
        QCOMPARE(state.instructions().split("\n\n").size(), 7);
    }

    void connectRunsTheNetworkListCommandEachTime()
    {
        testing::AppTestFixture fixture;
        ApPageState state;
        state.openNetworkList();
        state.openNetworkList();
        // Two equal runs show that the second tap starts the command again instead of being
        // swallowed as a repeat. The empty list of URL requests shows that the command goes
        // through the process launcher and not the URL opener.
        const Run run{"explorer.exe ms-availablenetworks:", {}};
        QCOMPARE(fixture.processLauncher->runs, (QList<Run>{run, run}));
        QVERIFY(fixture.unhandled.isEmpty());
        QVERIFY(fixture.urlOpener->canOpenRequests.isEmpty());
    }

    void connectFailuresAreReported_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("line");
        QTest::newRow("start fails") << true << "Unhandled error: Could not start cmd.exe";
        QTest::newRow("no launcher")
            << false << "Unhandled error: The process launcher is not registered";
    }

    void connectFailuresAreReported()
    {
        QFETCH(bool, registered);
        QFETCH(QString, line);
        testing::AppTestFixture fixture;
        // Set in both rows, but it matters in the first one alone: the second takes the launcher
        // away, and must then report the missing service and not a failed start.
        fixture.processLauncher->failStarts = true;
        if (!registered)
            services::setProcessLauncher(nullptr);
        ApPageState state;
        state.openNetworkList();
        // Compared without waiting, so the error has to be reported before openNetworkList()
        // returns, and exactly once.
        QCOMPARE(fixture.unhandled, QStringList{line});
    }

    void goToControllerAsksAboutTheFixedUrl_data()
    {
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("unhandled");
        QTest::newRow("opens") << true << QStringList{"http://192.168.1.2/#"} << QStringList{};
        QTest::newRow("refused") << false << QStringList{}
                                 << QStringList{
                                        "Unhandled error: Could not launch http://192.168.1.2/#"};
    }

    void goToControllerAsksAboutTheFixedUrl()
    {
        QFETCH(bool, canOpen);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, unhandled);
        testing::AppTestFixture fixture;
        fixture.urlOpener->canOpenAnswer = canOpen;
        // The stored address plays no part here.
        fixture.preferences->values.insert("ip", "10.0.0.7");
        ApPageState state;
        state.openWebBrowser();
        // One of these two waits passes at once in each row, since its expected list is empty; the
        // other does the waiting. For "refused" nothing is opened, and the second line waits for
        // the error.
        QTRY_COMPARE(fixture.urlOpener->opened, opened);
        QTRY_COMPARE(fixture.unhandled, unhandled);
        QCOMPARE(fixture.urlOpener->canOpenRequests, QStringList{"http://192.168.1.2/#"});
        QVERIFY(fixture.processLauncher->runs.isEmpty());
    }

    // Joined, the page opened as "Go to Controller" opens it, and back on the PC's own network.
    void joinItForMeOpensThePageAndComesBack()
    {
        testing::AppTestFixture fixture;
        const auto actions = controllerInRange(fixture);
        ApPageState state;
        QVERIFY(state.joinOffered());
        // Both spies exist before joinForMe() is called, so that a signal sent during the call
        // itself is counted too.
        QSignalSpy starting(&state, &ApPageState::joinStarting);
        QSignalSpy home(&state, &ApPageState::returnedHome);
        state.joinForMe();
        QTRY_COMPARE(fixture.urlOpener->opened, QStringList{"http://192.168.1.2/#"});
        QCOMPARE(fixture.urlOpener->canOpenRequests, QStringList{"http://192.168.1.2/#"});
        QCOMPARE(starting.size(), 1);
        QVERIFY(state.canGoBack());
        QVERIFY(state.joinSentence().startsWith(
            "This PC is on ZEL_RM318_Temp. Finish the setup in your browser, then press Back to "
            "my network. "));
        state.backToMyNetwork();
        QTRY_COMPARE(home.size(), 1);
        // The whole round trip in order: look at the current connection, scan, join with the ids
        // the scan gave, then drop the temporary connection before the PC's own is handed back. A
        // missing, repeated or swapped step breaks the comparison.
        QCOMPARE(actions->calls(), (QStringList{"read", "scan", "join dev0 ZEL_RM318_Temp ap/c",
                                                "leave tmp act", "hand back conn0 dev0"}));
        QVERIFY(state.joinSpokenSentence().startsWith("This PC is back on Home. "));
        // The name is outside text: drawn isolated, so that it cannot turn the words around.
        QVERIFY(state.joinSentence().startsWith("This PC is back on \u2068Home\u2069. "));
        QVERIFY(fixture.unhandled.isEmpty());
    }

    // Back home, "Find new devices" offers what joined the home network since the join began:
    // the controller, not a host that was there before.
    void backHomeTheNewDevicesAreOffered()
    {
        testing::AppTestFixture fixture;
        controllerInRange(fixture);
        const std::uint32_t before = 0xC0A80120; // 192.168.1.32, known at the start
        // The old host answers as a web server just as the controller will later. What keeps it
        // out of the offers is therefore that it was there before the join, not that it fails to
        // look like a controller.
        fixture.lan->hosts[before] = {0x02, 0, 0, 0, 0, 0x20};
        fixture.lan->webServers.insert(before);
        fixture.lan->addEntry("192.168.1.32", {0x02, 0, 0, 0, 0, 0x20});
        ApPageState state;
        QVERIFY(!state.findOffered());
        state.joinForMe();
        // Both conditions are awaited, so that the way back is not asked for while the join is
        // still at work.
        QTRY_VERIFY(state.canGoBack() && !state.joinBusy());
        // Being joined is not enough: the search is offered after the return, when the PC can
        // reach its own network again.
        QVERIFY(!state.findOffered());
        const std::uint32_t controller = 0xC0A80139; // 192.168.1.57, joined meanwhile
        fixture.lan->hosts[controller] = {0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
        fixture.lan->webServers.insert(controller);
        state.backToMyNetwork();
        QTRY_VERIFY(state.findOffered());
        state.newDevices()->find();
        // Waiting for the search to end works because find() has already marked it as running when
        // it returns; otherwise this would pass before anything was searched.
        QTRY_VERIFY(!state.newDevices()->searching());
        const QVariantList offers = state.newDevices()->offers();
        QCOMPARE(offers.size(), 1);
        QCOMPARE(offers.front().toMap().value("address").toString(), QString("192.168.1.57"));
        // Stored as an answer would be, and said where the offer was.
        state.newDevices()->use("192.168.1.57");
        QTRY_COMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");
        // The six bytes given to the host above, written as lower-case hex pairs with colons.
        // Address and hardware address are stored together from the one offer.
        QCOMPARE(fixture.preferences->values.value("bssid"), "24:0a:c4:5e:71:a2");
        QTRY_COMPARE(state.newDevices()->result(),
                     QString("192.168.1.57 is now the controller's address: the home screen "
                             "checks it."));
        QVERIFY(state.newDevices()->offers().isEmpty());
        QVERIFY(fixture.unhandled.isEmpty());
    }

    // Handed back, the PC may hold no address on its network yet (DHCP takes its time): the
    // search waits for one, a while, and sweeps from the address the PC holds then.
    void findWaitsForTheAddressOnTheRecordedNetwork_data()
    {
        QTest::addColumn<bool>("addressComes");
        QTest::newRow("another lease in time") << true;
        QTest::newRow("none in time") << false;
    }

    void findWaitsForTheAddressOnTheRecordedNetwork()
    {
        QFETCH(bool, addressComes);
        testing::AppTestFixture fixture;
        controllerInRange(fixture);
        ApPageState state;
        state.joinForMe();
        QTRY_VERIFY(state.canGoBack() && !state.joinBusy());
        const std::uint32_t controller = 0xC0A80139; // 192.168.1.57
        fixture.lan->hosts[controller] = {0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
        fixture.lan->webServers.insert(controller);
        using Kernel = testing::FakeKernel;
        // The same changed adapter goes into the adapter list and into the route, so that the two
        // parts of the view agree on which addresses wlan0 holds. back() relies on the base view
        // having at least one adapter.
        const auto wlan0On = [](std::vector<pc_network::Ipv4Interface> ipv4) {
            pc_network::Adapter wlan0 = Kernel::wlan0();
            wlan0.ipv4 = std::move(ipv4);
            pc_network::KernelView view = Kernel::onWifiOnly();
            view.adapters.back() = wlan0;
            view.routeAdapter = wlan0;
            return view;
        };
        // Still on the controller's network's lease, and then on none.
        fixture.kernel->set(wlan0On({{0xC0A8040A, 24}}));
        state.backToMyNetwork();
        QTRY_VERIFY(state.findOffered());
        state.newDevices()->find();
        fixture.clock->letTenPollsPass();
        QVERIFY(state.newDevices()->searching());
        fixture.kernel->set(wlan0On({}));
        fixture.clock->letTenPollsPass();
        QVERIFY(state.newDevices()->searching());
        // Neither the foreign lease nor the missing one may cause a sweep: up to here not a single
        // packet has gone out.
        QVERIFY(fixture.lan->sent.empty());
        if (addressComes) {
            // The two branches bracket the time limit. After the same polls, an address that comes
            // 14 seconds later is still used, while 16 seconds without one end the search.
            fixture.clock->advanceSeconds(14);
            fixture.kernel->set(wlan0On({{0xC0A80121, 24}})); // 192.168.1.33
            QTRY_VERIFY(!state.newDevices()->searching());
            const QVariantList offers = state.newDevices()->offers();
            QCOMPARE(offers.size(), 1);
            QCOMPARE(offers.front().toMap().value("address").toString(), QString("192.168.1.57"));
            QVERIFY(!fixture.lan->sent.empty());
        } else {
            fixture.clock->advanceSeconds(16);
            QTRY_VERIFY(!state.newDevices()->searching());
            QCOMPARE(state.newDevices()->result(),
                     QString("This PC has no IPv4 address on its network, so it cannot search "
                             "it."));
            QVERIFY(state.newDevices()->offers().isEmpty());
            QVERIFY(fixture.lan->sent.empty());
        }
        QVERIFY(fixture.unhandled.isEmpty());
    }

    void leavingTheScreenTakesThePcBack()
    {
        testing::AppTestFixture fixture;
        const auto actions = controllerInRange(fixture);
        // Held by pointer so that the test chooses the moment of destruction, which stands for
        // leaving the screen without pressing the button.
        auto state = std::make_unique<ApPageState>();
        state->joinForMe();
        QTRY_VERIFY(state->canGoBack() && !state->joinBusy());
        state.reset();
        // mid(3) skips the read, scan and join calls. The rest is awaited, as the way back may
        // finish after the page state is gone; the test's own pointer keeps the fake alive to
        // record it.
        QTRY_COMPARE(actions->calls().mid(3),
                     (QStringList{"leave tmp act", "hand back conn0 dev0"}));
    }

    void withoutNetworkActionsNothingIsOffered()
    {
        testing::AppTestFixture fixture;
        ApPageState state;
        QVERIFY(!state.joinOffered());
        // Called although nothing is offered: without the service the request must be ignored,
        // with no sentence shown and no error raised.
        state.joinForMe();
        QVERIFY(state.joinSentence().isEmpty());
        QVERIFY(fixture.unhandled.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApPage)
#include "tst_ap_page.moc"
