// The PC's own network on the network list: the notice, the password dialog's warning, the way
// out handed to the broadcast, and the wait that explains itself after 45 s.
#include "fakes/app_test_fixture.h"
#include "fakes/guided_setup.h"
#include "views/display_text.h"

#include <QtTest>

#include <optional>

using namespace zel;

namespace {

pc_network::Adapter wifiAdapter()
{
    return {QStringLiteral("wlan0"), QStringLiteral("wlan0"), 3, {{0xC0A80114u, 24}}};
}

// A PC with nothing to complain about: WiFi connected on 2.4 GHz, the limited broadcast leaving
// through that same adapter, the firewall open. Tests start from it and change only what they are
// about, so a notice or a route can be traced to that change. Passing 5180 puts the same link on 5
// GHz.
pc_network::NetworkSnapshot onHomeWifi(int frequencyMHz = 2437)
{
    pc_network::NetworkSnapshot snapshot;
    snapshot.read = true;
    snapshot.wifi = pc_network::WifiLink{wifiAdapter(), true, "Home", frequencyMHz, false};
    snapshot.limitedBroadcastAdapter = wifiAdapter();
    snapshot.firewall = pc_network::FirewallVerdict::open;
    return snapshot;
}

} // namespace

// Lets a whole snapshot travel through a QTest data column, which stores its values as meta types.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(pc_network::NetworkSnapshot)

class TestNetworkCheck : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_quiet;

private slots:
    // Qt Test calls init() and cleanup() around each test function and each data row, so no
    // capture outlives the row it was made for. The optional allows that, as the test object
    // itself lives through the whole run.
    void init() { m_quiet.emplace(); }
    void cleanup() { m_quiet.reset(); }

    void noticeOnlyWhenSomethingIsWrong_data()
    {
        QTest::addColumn<pc_network::NetworkSnapshot>("snapshot");
        QTest::addColumn<QString>("contains"); // empty: no notice

        QTest::newRow("nothing read") << pc_network::NetworkSnapshot{} << "";
        QTest::newRow("all well") << onHomeWifi() << "";
        QTest::newRow("5 GHz") << onHomeWifi(5180) << "5 GHz";
        auto vpn = onHomeWifi();
        vpn.vpns = {QStringLiteral("Office\u202Eevil")};
        // An adapter's or VPN's name is drawn on one line with its controls made visible.
        QTest::newRow("VPN, name drawn as data") << vpn << "Office\u202Eevil";
        // Unlike the two rows above, this one departs from the healthy snapshot and still expects
        // silence: mayBlock alone must not raise a notice.
        auto mayBlock = onHomeWifi();
        mayBlock.firewall = pc_network::FirewallVerdict::mayBlock;
        QTest::newRow("unreadable firewall: no notice") << mayBlock << "";
    }
    void noticeOnlyWhenSomethingIsWrong()
    {
        QFETCH(pc_network::NetworkSnapshot, snapshot);
        QFETCH(QString, contains);
        testing::AppTestFixture fixture;
        fixture.networkSource->set(snapshot);

        StepTwoPageState page;
        QSignalSpy checked(&page, &StepTwoPageState::networkCheckChanged);
        // The spy is attached after the page is built, so the signal has to arrive later, through
        // the event loop. The wait matters most for the rows that expect no notice: before the
        // check has run, the list could be empty for the wrong reason.
        QTRY_VERIFY2(checked.size() == 1,
                     qPrintable(QString::number(fixture.networkSource->reads())));
        if (contains.isEmpty()) {
            QVERIFY(page.notices().isEmpty());
            QVERIFY(page.noticeText().isEmpty());
            return;
        }
        QCOMPARE(page.notices().size(), 1);
        // noticeText() must hold the name unchanged, notices() the form that displayLine() gives
        // it. The VPN row, with a right-to-left override in its name, is the one that tells the
        // two apart.
        QVERIFY2(page.noticeText().contains(contains), qPrintable(page.noticeText()));
        QVERIFY(page.notices().first().contains(displayLine(contains)));
    }

    void warningWhenThePcIsOnAnotherNetwork()
    {
        testing::AppTestFixture fixture;
        fixture.networkSource->set(onHomeWifi());
        testing::GuidedSetup setup;
        QSignalSpy warning(&setup.tile, &AccessPointTileState::warningChanged);

        setup.tile.setSsid(QStringLiteral("Home"));
        // The empty warning below proves something only once the snapshot is in; until then there
        // is no network to compare the name with.
        QTRY_VERIFY(setup.page.networkSnapshot().read);
        QVERIFY(setup.tile.passwordDialogWarning().isEmpty());

        setup.tile.setSsid(QStringLiteral("Neighbour"));
        // The change has to be announced as well as made, or a dialog bound to the warning would
        // go on showing the old text. The spy has been counting since before the first setSsid(),
        // so only "at least one" is asked.
        QVERIFY(!warning.isEmpty());
        QVERIFY(setup.tile.passwordDialogWarning().contains(QStringLiteral("another network")));
    }

    void broadcastPinnedToWifiWhenAnotherAdapterCarriesIt()
    {
        testing::AppTestFixture fixture;
        auto snapshot = onHomeWifi();
        // The limited broadcast would go out through the wired adapter here while WiFi is
        // connected on wlan0, so a send left to the routing table would miss the WiFi network.
        snapshot.limitedBroadcastAdapter =
            pc_network::Adapter{QStringLiteral("eth0"), QStringLiteral("eth0"), 2, {}};
        fixture.networkSource->set(snapshot);
        testing::GuidedSetup setup;
        QTRY_VERIFY(setup.page.networkSnapshot().read);

        setup.submit(QStringLiteral("Home"), QStringLiteral("12345678"));
        QCOMPARE(fixture.provisioning->routes.size(), 1);
        const pc_network::BroadcastRoute route = fixture.provisioning->routes.first();
        QVERIFY(route.pinned());
        QCOMPARE(route.adapter, QStringLiteral("wlan0"));
    }

    // Nothing known of WiFi: the kernel's only LAN adapter carries it, held to it all the same.
    void broadcastHeldToTheOnlyLanAdapterWhenNothingIsKnown()
    {
        // No snapshot is handed to the network source, so the adapter can come only from what the
        // fake kernel lists.
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        setup.submit(QStringLiteral("Home"), QStringLiteral("12345678"));
        QCOMPARE(fixture.provisioning->routes.size(), 1);
        QVERIFY(fixture.provisioning->routes.first().pinned());
        QCOMPARE(fixture.provisioning->routes.first().adapter, QStringLiteral("wlan0"));
    }

    // The snapshot is read when the list opens; a VPN that comes up afterwards carries every
    // route by the time of Submit. The kernel is asked again at the start.
    void vpnUpWhileTheListIsOpenStillPinsToWifi()
    {
        testing::AppTestFixture fixture;
        fixture.networkSource->set(onHomeWifi());
        testing::GuidedSetup setup;
        // The order makes the case: the snapshot must be in before the VPN comes up, so that it
        // still describes the network without it. Clearing the record afterwards leaves only the
        // questions that Submit asks.
        QTRY_VERIFY(setup.page.networkSnapshot().read);

        fixture.kernel->addFullTunnelVpn();
        fixture.kernel->asked.clear();
        setup.submit(QStringLiteral("Home"), QStringLiteral("12345678"));
        QCOMPARE(fixture.kernel->asked, QList<std::uint32_t>{0xFFFFFFFFu});
        QCOMPARE(fixture.provisioning->routes.size(), 1);
        const pc_network::BroadcastRoute route = fixture.provisioning->routes.first();
        QVERIFY(route.pinned());
        // Index and name are both those of wifiAdapter(): the pin goes to the WiFi link, not to
        // the VPN that now carries the routes.
        QCOMPARE(route.interfaceIndex, 3);
        QCOMPARE(route.adapter, QStringLiteral("wlan0"));
    }

    // WiFi unknown and only a VPN to carry it: nothing is sent, and the dialog says why.
    void refusedWhenOnlyAVpnWouldCarryIt()
    {
        testing::AppTestFixture fixture;
        pc_network::KernelView vpnOnly;
        vpnOnly.adapters = {testing::FakeKernel::vpn0()};
        vpnOnly.routeAdapter = testing::FakeKernel::vpn0();
        // The adapter list and the route hold separate copies of the adapter, so both are renamed;
        // otherwise the name in the message would depend on which copy was read.
        vpnOnly.routeAdapter->displayName = vpnOnly.adapters[0].displayName =
            QStringLiteral("vpn\u202E0");
        fixture.kernel->set(vpnOnly);
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();

        setup.submit(QStringLiteral("Home"), QStringLiteral("12345678"));
        QVERIFY(fixture.provisioning->routes.isEmpty());
        QVERIFY(flow.waitingDialogOpen());
        // U+2068 and U+2069 isolate the name from the sentence; without them the override inside
        // it could reorder the text that follows. The name itself is kept as it is.
        const QString name = QStringLiteral("\u2068vpn\u202E0\u2069");
        QCOMPARE(flow.waitingText(),
                 QStringLiteral("Provisioning failed: The setup signal would leave through %1, a "
                                "VPN, not through WiFi. Disconnect %1 and try again.\n\nPress "
                                "Stop and try again.")
                     .arg(name));
        QCOMPARE(fixture.unhandled.size(), 1);
        QVERIFY2(fixture.unhandled.first().contains(QStringLiteral("a VPN")),
                 qPrintable(fixture.unhandled.first()));
        // The console line follows a stricter rule than the dialog: the dialog keeps the override
        // between isolates, the console must not contain it at all.
        QVERIFY(!fixture.unhandled.first().contains(QChar(0x202E)));
    }

    // WiFi known but not connected, and the start refused: the advice is to connect it, in the
    // dialog and on the console alike, never to disconnect what carries the PC's network.
    void refusedWhileWifiIsNotConnectedSaysToConnectIt()
    {
        testing::AppTestFixture fixture;
        auto snapshot = onHomeWifi();
        // The adapter stays known while its link is down and names no network. That separates this
        // case from the one above, where an equally VPN-only kernel leads to the advice to
        // disconnect the VPN.
        snapshot.wifi->connected = false;
        snapshot.wifi->ssid.clear();
        fixture.networkSource->set(snapshot);
        pc_network::KernelView vpnOnly;
        vpnOnly.adapters = {testing::FakeKernel::vpn0()};
        vpnOnly.routeAdapter = testing::FakeKernel::vpn0();
        fixture.kernel->set(vpnOnly);
        testing::GuidedSetup setup;
        QTRY_VERIFY(setup.page.networkSnapshot().read);

        setup.submit(QStringLiteral("Garden"), QStringLiteral("12345678"));
        QVERIFY(fixture.provisioning->routes.isEmpty());
        QCOMPARE(setup.flow().waitingText(),
                 QStringLiteral("Provisioning failed: This PC's WiFi (\u2068wlan0\u2069) is not "
                                "connected to \u2068Garden\u2069: connect it, then try again.\n\n"
                                "Press Stop and try again."));
        // The same advice as in the dialog, but without isolation marks around the names.
        QCOMPARE(fixture.unhandled,
                 QStringList{"Unhandled error: This PC's WiFi (wlan0) is not connected to Garden: "
                             "connect it, then try again."});
    }

    // A Submit before the snapshot has arrived waits for it, with the dialog open; at most 3 s.
    void submitBeforeTheSnapshotWaitsForIt()
    {
        testing::AppTestFixture fixture;
        {
            // A flow of its own, without a page, lets the test decide when the snapshot arrives.
            // The VPN joins the kernel during the wait, and the route is compared right after
            // setNetworkSnapshot(), so that call itself has to start the broadcast, still on
            // wlan0.
            ProvisioningFlow flow;
            flow.start(QStringLiteral("Home"), QStringLiteral("12345678"));
            QVERIFY(flow.waitingDialogOpen());
            QVERIFY(fixture.provisioning->routes.isEmpty());
            auto snapshot = onHomeWifi();
            fixture.kernel->addFullTunnelVpn();
            flow.setNetworkSnapshot(snapshot);
            QCOMPARE(fixture.provisioning->routes.size(), 1);
            QCOMPARE(fixture.provisioning->routes.first().adapter, QStringLiteral("wlan0"));
        }
        // The fixture outlives both flows, so the first one's route has to go before the second's
        // is counted. The VPN stays in the fake kernel for the second round.
        fixture.provisioning->routes.clear();
        {
            ProvisioningFlow flow;
            flow.start(QStringLiteral("Home"), QStringLiteral("12345678"));
            // 2 s is still inside the limit, so nothing may be sent; one more second makes 3, and
            // the flow must decide without a snapshot.
            fixture.clock->advanceSeconds(2);
            QVERIFY(fixture.clock->nextRead());
            QVERIFY(fixture.provisioning->routes.isEmpty());
            fixture.clock->advanceSeconds(1);
            // Decided without it then: the kernel's only LAN adapter, never the VPN's route.
            QTRY_COMPARE(fixture.provisioning->routes.size(), 1);
            QCOMPARE(fixture.provisioning->routes.first().adapter, QStringLiteral("wlan0"));
        }
    }

    void waitExplainsItselfAfter45Seconds()
    {
        testing::AppTestFixture fixture;
        fixture.networkSource->set(onHomeWifi(5180));
        testing::GuidedSetup setup;
        QTRY_VERIFY(setup.page.networkSnapshot().read);
        ProvisioningFlow& flow = setup.flow();

        setup.submit(QStringLiteral("Home"), QStringLiteral("12345678"));
        QVERIFY(flow.waitingDialogOpen());
        // Nothing at 44 s and a text at 45 s pin the limit to the second. The time comes from the
        // fixture's clock, so the test need not really wait that long.
        fixture.clock->advanceSeconds(44);
        QVERIFY(fixture.clock->nextRead());
        QVERIFY(flow.waitingHelp().isEmpty());

        fixture.clock->advanceSeconds(1);
        QTRY_VERIFY(!flow.waitingHelp().isEmpty());
        // The specified text stays; this PC's finding comes first, the general causes after.
        QCOMPARE(flow.waitingText(), QStringLiteral("Provisioning started. Please wait..."));
        const QStringList lines = flow.waitingHelp().split(QLatin1Char('\n'));
        QVERIFY2(lines.at(1).contains(QStringLiteral("5 GHz")), qPrintable(lines.at(1)));
        QVERIFY(flow.waitingHelp().contains(QStringLiteral("Setup Mode")));
        QVERIFY(flow.waitingDialogOpen()); // no time-out

        // An answer after the explanation still ends the wait as always, and the help goes.
        fixture.provisioning->respond({testing::controllerResponse(
            {0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2}, {{192, 168, 1, 57}})});
        QTRY_VERIFY(flow.resultDialogOpen());
        QVERIFY(flow.waitingHelp().isEmpty());
        // The six bytes are stored as lower-case hex pairs joined by colons. Only this comparison
        // waits for the store, so the address checked next must be there no later than the
        // hardware address.
        QTRY_COMPARE(fixture.preferences->values.value("bssid"),
                     QStringLiteral("24:0a:c4:5e:71:a2"));
        QCOMPARE(fixture.preferences->values.value("ip"), QStringLiteral("192.168.1.57"));
    }

    void stopBeforeTheExplanationLeavesNone()
    {
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit(QStringLiteral("Home"), QStringLiteral("12345678"));
        flow.stopProvisioning();
        // 60 s is past the 45 s limit, so a count left running by the stopped attempt would show
        // its help here.
        fixture.clock->advanceSeconds(60);
        fixture.clock->letTenPollsPass();
        QVERIFY(flow.waitingHelp().isEmpty());

        // A new attempt counts its own 45 s.
        setup.submit(QStringLiteral("Home"), QStringLiteral("12345678"));
        // Counted from the first Submit, the limit is already exceeded by 15 s; help showing now
        // would mean that the old start time was kept.
        QVERIFY(fixture.clock->nextRead());
        QVERIFY(flow.waitingHelp().isEmpty());
        fixture.clock->advanceSeconds(45);
        QTRY_VERIFY(!flow.waitingHelp().isEmpty());
    }

    // The warning the password dialog showed at "Submit" leads the explanation, the time waited
    // heads it, and the AP road is offered from 3 minutes on; the next attempt, with the saved
    // password, carries no such warning.
    void waitNamesTheWarnedPasswordAndTheTime()
    {
        testing::AppTestFixture fixture;
        fixture.networkSource->set(onHomeWifi(2437));
        fixture.savedPasswords->set("Home \u202e", "saved-secret");
        testing::GuidedSetup setup;
        QTRY_VERIFY(setup.page.networkSnapshot().read);
        ProvisioningFlow& flow = setup.flow();
        const QString ssid = QStringLiteral("Home \u202e");
        // Goes through the dialog step by step, because the saved password has to be known before
        // submit(): the warning comes from comparing it with the typed one, and an earlier Submit
        // would have nothing to compare.
        const auto submit = [&](const QString& password) {
            setup.tile.setSsid(ssid);
            setup.tile.openPasswordDialog();
            QTRY_VERIFY(setup.tile.savedPasswordKnown());
            setup.tile.setPassword(password);
            setup.tile.submit();
            QVERIFY(flow.waitingDialogOpen());
        };

        // Differs from the saved password only in the case of its last letter, so a comparison
        // that ignored case would miss it.
        submit(QStringLiteral("saved-secreT"));
        fixture.clock->advanceSeconds(45);
        QTRY_VERIFY(!flow.waitingHelp().isEmpty());
        QStringList lines = flow.waitingHelp().split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("No answer after 45 s. Likely causes:"));
        // The name drawn as plain text, isolated from our sentence.
        QCOMPARE(lines.at(1), QStringLiteral("\u2022 The password differs from the one this PC "
                                             "uses for \u2068Home \u202e\u2069: check it."));
        // The specific cause replaces the general one about a mistyped password, and 2437 MHz
        // gives no reason to mention the band. "saved-secre" is the part both passwords share, so
        // one check shows that neither appears in the text.
        QVERIFY(!flow.waitingHelp().contains(QStringLiteral("mistyped")));
        QVERIFY(!flow.waitingHelp().contains(QStringLiteral("GHz")));
        QVERIFY(!flow.waitingHelp().contains(QStringLiteral("saved-secre")));

        // 45 + 75 = 120 s brings the 2 minute heading, still without AP Mode; 60 s more make 180,
        // the point from which it is offered.
        fixture.clock->advanceSeconds(75);
        QTRY_VERIFY(flow.waitingHelp().startsWith(QStringLiteral("No answer after 2 min.")));
        QVERIFY(!flow.waitingHelp().contains(QStringLiteral("AP Mode")));
        fixture.clock->advanceSeconds(60);
        QTRY_VERIFY(flow.waitingHelp().startsWith(QStringLiteral("No answer after 3 min.")));
        lines = flow.waitingHelp().split(QLatin1Char('\n'));
        // Addressed from the end, so the number of causes listed before these two lines does not
        // matter.
        QCOMPARE(lines.at(lines.size() - 2),
                 QStringLiteral(
                     "Still nothing after 3 minutes: try AP Mode on the home screen instead."));
        QCOMPARE(lines.last(), QStringLiteral("The setup goes on until you press Stop."));
        QCOMPARE(flow.waitingText(), QStringLiteral("Provisioning started. Please wait..."));
        flow.stopProvisioning();

        // Same flow and same network, now with the matching password: the difference found in the
        // first attempt must not carry over, and the general cause about mistyping takes its place
        // again.
        submit(QStringLiteral("saved-secret"));
        fixture.clock->advanceSeconds(45);
        QTRY_VERIFY(!flow.waitingHelp().isEmpty());
        QVERIFY(!flow.waitingHelp().contains(QStringLiteral("differs")));
        QVERIFY(flow.waitingHelp().contains(QStringLiteral("mistyped")));
    }
};

// A core application is enough, as the page and flow objects run here without a display; the QTRY_
// waits still need its event loop.
QTEST_GUILESS_MAIN(TestNetworkCheck)
#include "tst_network_check.moc"
