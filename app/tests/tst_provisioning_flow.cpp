// The provisioning flow with a fake provisioner: the dialogs, the first answer shown and stored,
// Stop, failures, and a run that outlives its row.
#include "fakes/app_test_fixture.h"
#include "fakes/guided_setup.h"
#include "platform/app_support_report.h"

#include <QtTest>

#include <algorithm>
#include <optional>

using namespace zel;
using pc_network::testing::ip;
using testing::controllerResponse;

namespace {

// Drives the provisioning flow through its screen-state objects against fakes, then checks what
// the dialogs say, what the preference store holds and what the provisioner was asked. Each test
// builds the fixture first, then a guided setup or a bare row, submits a network name and
// password, and plays the outside world by answering, failing or moving the fake clock. Results
// that may need the event loop are polled with the QTRY macros, while things that must not happen
// are checked after a short wait. The two BSSIDs tell the data that must appear from the data that
// must not.
const wifi_enroll::ProvisioningResponse::Bssid firstBssid{0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
const wifi_enroll::ProvisioningResponse::Bssid secondBssid{0xaa, 0, 0, 0, 0, 2};

// The fake LAN behind wlan0 (192.168.1.20/24) as a setup starts: its router is known.
void homeLan(pc_network::testing::FakeLan& lan)
{
    lan.addEntry("192.168.1.1", {0x02, 0, 0, 0, 0, 1});
    // The router serves a page too, so a missing page cannot be the reason why it is not offered.
    lan.webServers.insert(ip("192.168.1.1"));
}

// A device that joins the LAN after the start and serves a page.
void joins(pc_network::testing::FakeLan& lan, const char* address,
           const pc_network::MacAddress& mac)
{
    // Unlike the router in homeLan, the device gets no addEntry call. Joining again at the same
    // address replaces the MAC address.
    lan.hosts[ip(address)] = mac;
    lan.webServers.insert(ip(address));
}

QStringList offeredAddresses(const ProvisioningFlow& flow)
{
    // Keeps the order of the flow's list, so comparing the result with a QStringList checks the
    // order of the offers as well as their addresses.
    QStringList addresses;
    for (const QVariant& offer : flow.newDevices())
        addresses << offer.toMap().value("address").toString();
    return addresses;
}

} // namespace

class TestProvisioningFlow : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_quiet;

private slots:
    // The screens' lines stay off the test's output.
    void init() { m_quiet.emplace(); }
    // Qt Test calls init and cleanup around each test function and each data row, so a check that
    // fails and returns early still ends the capture.
    void cleanup() { m_quiet.reset(); }

    void firstAnswerIsShownAndStored_data()
    {
        QTest::addColumn<QList<wifi_enroll::ProvisioningResponse>>("answers");
        QTest::addColumn<QString>("ipLine");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("unhandled");

        QTest::newRow("one answer")
            << QList{controllerResponse(firstBssid, {{192, 168, 1, 57}})} << "IP: 192.168.1.57"
            << "192.168.1.57" << QStringList{};
        // The second answer differs in both address and BSSID, so using it by mistake would show
        // in the result lines and in the store.
        QTest::newRow("two answers in one turn: the first is used")
            << QList{controllerResponse(firstBssid, {{192, 168, 1, 57}}),
                     controllerResponse(secondBssid, {{10, 0, 0, 2}})}
            << "IP: 192.168.1.57"
            << "192.168.1.57" << QStringList{};
        QTest::newRow("no address: shown as null, the stored address stays")
            << QList{controllerResponse(firstBssid, std::nullopt)} << "IP: null"
            << "10.1.1.1"
            << QStringList{"Unhandled error: The controller reported no IP address; the stored "
                           "address stays as it was"};
    }

    void firstAnswerIsShownAndStored()
    {
        QFETCH(QList<wifi_enroll::ProvisioningResponse>, answers);
        QFETCH(QString, ipLine);
        QFETCH(QString, stored);
        QFETCH(QStringList, unhandled);
        testing::AppTestFixture fixture;
        // Stored before the run so that "left as it was" can be told from "never written" in the
        // row without an address.
        fixture.preferences->values.insert("ip", "10.1.1.1");
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();

        setup.submit("Garden", "12345678");
        // Checked without polling: the dialog is open and the request handed over by the time
        // submit returns. In runOutlivesItsRow the start still has to wait for the network
        // snapshot.
        QVERIFY(flow.waitingDialogOpen());
        QCOMPARE(flow.waitingText(), "Provisioning started. Please wait...");
        QCOMPARE(fixture.provisioning->requests.size(), 1);
        // "12345678" is 8 characters, so a size of 8 means that nothing was added or cut off on
        // the way to the request.
        QCOMPARE(fixture.provisioning->requests.first().password().size(), 8);

        fixture.provisioning->respond(answers);
        QTRY_VERIFY(flow.resultDialogOpen());
        QVERIFY(!flow.waitingDialogOpen());
        // One stop per run, also in the row where two answers arrive together.
        QCOMPARE(fixture.provisioning->stops, 1);
        QCOMPARE(flow.resultLines(),
                 (QStringList{"Device successfully connected to the Garden network", "",
                              "Device:", ipLine, "BSSID: 24:0a:c4:5e:71:a2"}));
        // The store and the error list are polled because the dialog may open before the write or
        // the report is done. In the row without an address the store matches at once, and the
        // second poll does the waiting.
        QTRY_COMPARE(fixture.preferences->values.value("ip"), stored);
        QTRY_COMPARE(fixture.unhandled, unhandled);
    }

    // The dialog says it under the device lines; neither the address nor the BSSID is switched.
    void failedSaveIsSaidInTheResultDialog()
    {
        testing::AppTestFixture fixture;
        fixture.preferences->values.insert("ip", "10.1.1.1");
        fixture.preferences->values.insert("bssid", "aa:bb:cc:dd:ee:ff");
        fixture.preferences->failWrites = true;
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit("Garden", "12345678");
        fixture.provisioning->respond({controllerResponse(firstBssid, {{192, 168, 1, 57}})});
        // Seven lines are the five of a normal result, a blank one and the reason. Polling the
        // count waits for the failed write, which an open dialog alone would not prove.
        QTRY_COMPARE(flow.resultLines().size(), 7);
        QCOMPARE(flow.resultLines().mid(3),
                 (QStringList{"IP: 192.168.1.57", "BSSID: 24:0a:c4:5e:71:a2", "",
                              "The address could not be saved: the disk is full."}));
        // The display text puts the reason between U+2068 and U+2069, the Unicode marks that
        // isolate its writing direction from the sentence around it. The entries of resultLines
        // carry no such marks.
        QVERIFY(flow.resultDisplay().endsWith(
            "\n\nThe address could not be saved: \u2068the disk is full\u2069."));
        QCOMPARE(fixture.preferences->values.value("ip"), "10.1.1.1");
        QCOMPARE(fixture.preferences->values.value("bssid"), "aa:bb:cc:dd:ee:ff");
        QCOMPARE(fixture.unhandled,
                 QStringList{"Unhandled error: Could not save the setting: disk full"});
    }

    void stopBeforeAnyAnswer()
    {
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit("Garden", "12345678");
        flow.stopProvisioning();
        QVERIFY(!flow.waitingDialogOpen());
        QCOMPARE(fixture.provisioning->stops, 1);

        fixture.provisioning->respond({controllerResponse(firstBssid, {{192, 168, 1, 57}})});
        // Something that must not happen cannot be polled for, so the event loop gets 20 ms in
        // which a late answer could still do harm.
        QTest::qWait(20);
        QVERIFY(!flow.resultDialogOpen());
        QCOMPARE(fixture.preferences->writes, 0);
        // The row keeps the password after Stop, so the user can submit again without typing it.
        QCOMPARE(setup.tile.password(), "12345678");
    }

    void failuresAreSaidInTheWaitingDialog()
    {
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();

        // Has to be set before submit, since it decides how the start itself ends.
        fixture.provisioning->startFailure =
            "UDP port bind failed: The bound address is already in use";
        setup.submit("Garden", "12345678");
        QTRY_COMPARE(flow.waitingText(),
                     "Provisioning failed: UDP port bind failed: The bound address is "
                     "already in use\n\nPress Stop and try again.");
        QCOMPARE(fixture.unhandled.size(), 1);
        flow.stopProvisioning();
        // The count stands at one after the failed start and the press. It is a running total, so
        // the same value after the stream error shows that the second run added no stop.
        QCOMPARE(fixture.provisioning->stops, 1);

        // An error on the stream ends the run by itself: Stop has nothing left to stop.
        fixture.provisioning->startFailure.reset();
        setup.submit("Garden", "12345678");
        fixture.provisioning->failStream("Socket error: Network is unreachable");
        QTRY_VERIFY(flow.waitingText().startsWith(
            "Provisioning failed: Socket error: Network is unreachable"));
        // A failed run leaves the waiting dialog open with its message until Stop is pressed.
        QVERIFY(flow.waitingDialogOpen());
        flow.stopProvisioning();
        QCOMPARE(fixture.provisioning->stops, 1);
        // The list also runs on through both attempts: one report for the failed start and one for
        // the stream error.
        QCOMPARE(fixture.unhandled.size(), 2);
        QVERIFY(!flow.resultDialogOpen());
    }

    // A small window can scroll the row away, and QML then destroys it: the run goes on.
    void runOutlivesItsRow()
    {
        testing::AppTestFixture fixture;
        StepTwoPageState page;
        // Created with new because the test deletes the row itself while the page lives on. After
        // that, only the page may be used to reach the flow.
        auto* tile = new AccessPointTileState;
        tile->setPage(&page);
        tile->setSsid("Garden");
        tile->setPassword("12345678");
        tile->submit();
        delete tile;

        // The start waits for the network snapshot that the list reads when it opens.
        QTRY_COMPARE(fixture.provisioning->requests.size(), 1);
        fixture.provisioning->respond({controllerResponse(firstBssid, {{192, 168, 1, 57}})});
        QTRY_VERIFY(page.provisioning()->resultDialogOpen());
        QTRY_COMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");
    }

    // A device that joined the LAN after "Submit" and serves a page is offered from 45 s on;
    // "Open its page" opens it and the wait goes on; "Use this address" stores it as an answer
    // would, ends the wait and says what it stored.
    void newDeviceIsOfferedOpenedAndUsed()
    {
        testing::AppTestFixture fixture;
        // The last attempt is read through a free function, not through the fixture, so it is
        // cleared here to keep an earlier test's record out of the checks at the end.
        forgetSetupAttempt();
        homeLan(*fixture.lan);
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit("Garden", "12345678");
        joins(*fixture.lan, "192.168.1.57", firstBssid);

        // 44 s and then one more make exactly 45, which pins the limit from both sides.
        fixture.clock->advanceSeconds(44);
        QVERIFY(fixture.clock->nextRead());
        QTest::qWait(20);
        QVERIFY(fixture.lan->sent.empty()); // no search before 45 s
        fixture.clock->advanceSeconds(1);
        // Allows 20 s of real time instead of the macro's default of 5; the fake clock stays at 45
        // s meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(offeredAddresses(flow), QStringList{"192.168.1.57"}, 20000);
        QCOMPARE(flow.newDevices().first().toMap().value("text").toString(),
                 "A new device answers at 192.168.1.57. It may be your controller, whose answer "
                 "did not reach this PC.");
        QCOMPARE(fixture.preferences->writes, 0); // nothing stored without the press
        // The router answers too, but was there at the start.
        QVERIFY(
            std::find(fixture.lan->checked.begin(), fixture.lan->checked.end(), ip("192.168.1.1"))
            == fixture.lan->checked.end());

        flow.openNewDevice("192.168.1.57");
        flow.openNewDevice("192.168.1.1"); // never offered: nothing opens
        // Comparing the whole list also shows that the router's address, requested just before,
        // was not opened.
        QTRY_COMPARE(fixture.urlOpener->opened, QStringList{"http://192.168.1.57/"});
        QVERIFY(flow.waitingDialogOpen());
        QCOMPARE(fixture.provisioning->stops, 0);

        // An address that was not offered is ignored: the wait goes on, and the next press still
        // works.
        flow.useNewDevice("192.168.1.1");
        QVERIFY(flow.waitingDialogOpen());
        flow.useNewDevice("192.168.1.57");
        QVERIFY(!flow.waitingDialogOpen());
        QVERIFY(flow.newDevices().isEmpty());
        QCOMPARE(fixture.provisioning->stops, 1);
        QVERIFY(flow.resultDialogOpen());
        QCOMPARE(flow.resultLines(),
                 (QStringList{"Device successfully connected to the Garden network", "",
                              "Device:", "IP: 192.168.1.57", "BSSID: 24:0a:c4:5e:71:a2"}));
        QTRY_COMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");
        // Not polled, so the test relies on the BSSID being in the store by the time the address
        // is.
        QCOMPARE(fixture.preferences->values.value("bssid"), "24:0a:c4:5e:71:a2");

        // An answer that comes after the press changes nothing.
        fixture.provisioning->respond({controllerResponse(secondBssid, {{10, 0, 0, 2}})});
        QTest::qWait(20);
        QCOMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");

        const std::optional<pc_network::SetupAttempt> attempt = lastSetupAttempt();
        QVERIFY(attempt);
        QCOMPARE(attempt->newDevicesOffered, QStringList{"192.168.1.57"});
        QCOMPARE(attempt->waitEnded, "\"Use this address\"");
        QCOMPARE(attempt->outcome, "new device used: IP 192.168.1.57, BSSID 24:0a:c4:5e:71:a2");
        QVERIFY(!attempt->causesShown.isEmpty());
        QVERIFY(fixture.unhandled.isEmpty());
    }

    // Searches every 30 s add what they find while there is room; an offer stays where it was.
    // Stop ends the offers, and a press after it stores nothing.
    void laterSearchesAddOffersUpToThree()
    {
        testing::AppTestFixture fixture;
        forgetSetupAttempt();
        homeLan(*fixture.lan);
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit("Garden", "12345678");
        joins(*fixture.lan, "192.168.1.57", firstBssid);
        fixture.clock->advanceSeconds(45);
        QTRY_COMPARE_WITH_TIMEOUT(offeredAddresses(flow), QStringList{"192.168.1.57"}, 20000);

        for (const char* address : {"192.168.1.21", "192.168.1.22", "192.168.1.23"}) {
            const std::uint8_t last = std::uint8_t(ip(address) & 0xFF);
            joins(*fixture.lan, address, {0x02, 0, 0, 0, 1, last});
        }
        // The first search has already sent something, so the check is that the count stands
        // still, not that it is zero.
        const std::size_t sentBefore = fixture.lan->sent.size();
        fixture.clock->advanceSeconds(29);
        QVERIFY(fixture.clock->nextRead());
        QTest::qWait(20);
        QCOMPARE(fixture.lan->sent.size(), sentBefore); // not before 30 s have passed
        fixture.clock->advanceSeconds(1);
        QTRY_COMPARE_WITH_TIMEOUT(offeredAddresses(flow),
                                  (QStringList{"192.168.1.57", "192.168.1.21", "192.168.1.22"}),
                                  20000);

        flow.stopProvisioning();
        QVERIFY(flow.newDevices().isEmpty());
        // This address was on offer until Stop, so the press is refused because the offers ended,
        // not because the address is unknown.
        flow.useNewDevice("192.168.1.21");
        QTest::qWait(20);
        QVERIFY(!flow.resultDialogOpen());
        QCOMPARE(fixture.preferences->writes, 0);
        // The record of the attempt keeps the offers although the flow's own list is now empty.
        QCOMPARE(lastSetupAttempt()->newDevicesOffered,
                 (QStringList{"192.168.1.57", "192.168.1.21", "192.168.1.22"}));
        QCOMPARE(lastSetupAttempt()->waitEnded, "Stop");
    }

    // The press stores as an answer does: a write that fails is said in the result dialog.
    void usedDeviceThatCannotBeSaved()
    {
        testing::AppTestFixture fixture;
        homeLan(*fixture.lan);
        fixture.preferences->values.insert("ip", "10.1.1.1");
        fixture.preferences->failWrites = true;
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit("Garden", "12345678");
        joins(*fixture.lan, "192.168.1.57", firstBssid);
        fixture.clock->advanceSeconds(45);
        QTRY_COMPARE_WITH_TIMEOUT(offeredAddresses(flow), QStringList{"192.168.1.57"}, 20000);
        flow.useNewDevice("192.168.1.57");
        // The same seven lines as in failedSaveIsSaidInTheResultDialog: five for the device, a
        // blank one and the reason.
        QTRY_COMPARE(flow.resultLines().size(), 7);
        QCOMPARE(flow.resultLines().last(), "The address could not be saved: the disk is full.");
        QCOMPARE(fixture.preferences->values.value("ip"), "10.1.1.1");
    }

    // Behind a VPN the broadcast is refused, and no search goes anywhere either.
    void noSearchWithoutABroadcast()
    {
        testing::AppTestFixture fixture;
        fixture.kernel->set([] {
            pc_network::KernelView vpnOnly;
            vpnOnly.adapters = {testing::FakeKernel::vpn0()};
            vpnOnly.routeAdapter = testing::FakeKernel::vpn0();
            return vpnOnly;
        }());
        // A device that could be offered is present, so an empty list of offers cannot be put down
        // to an empty LAN.
        joins(*fixture.lan, "192.168.1.57", firstBssid);
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit("Garden", "12345678");
        QTRY_VERIFY(flow.waitingText().startsWith("Provisioning failed"));
        // With searches at 45 s and every 30 s after, 120 s would cover three of them, at 45, 75
        // and 105 s.
        fixture.clock->advanceSeconds(120);
        fixture.clock->letTenPollsPass();
        QVERIFY(fixture.lan->sent.empty());
        QVERIFY(flow.newDevices().isEmpty());
    }

    void rowWithoutListReportsInsteadOfCrashing()
    {
        testing::AppTestFixture fixture;
        // The row never gets a setPage call, so submit finds no list to start from. It reports
        // this before it returns, which is why nothing is polled.
        AccessPointTileState tile;
        tile.setSsid("Garden");
        tile.setPassword("12345678");
        tile.submit();
        QCOMPARE(fixture.unhandled,
                 QStringList{"Unhandled error: The row belongs to no network list"});
        QVERIFY(fixture.provisioning->requests.isEmpty());
    }
};

// Runs with a QCoreApplication, which gives the polling macros their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestProvisioningFlow)
#include "tst_provisioning_flow.moc"
