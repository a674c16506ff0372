// The provisioning flow with a fake provisioner: the dialogs, the first answer shown and stored,
// Stop, failures, and a run that outlives its row.
#include "fakes/app_test_fixture.h"
#include "fakes/guided_setup.h"

#include <QtTest>

#include <optional>

using namespace zel;
using testing::controllerResponse;

namespace {

const wifi_enroll::ProvisioningResponse::Bssid firstBssid{0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
const wifi_enroll::ProvisioningResponse::Bssid secondBssid{0xaa, 0, 0, 0, 0, 2};

} // namespace

class TestProvisioningFlow : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_quiet;

private slots:
    // The screens' lines stay off the test's output.
    void init() { m_quiet.emplace(); }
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
        fixture.preferences->values.insert("ip", "10.1.1.1");
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();

        setup.submit("Garden", "12345678");
        QVERIFY(flow.waitingDialogOpen());
        QCOMPARE(flow.waitingText(), "Provisioning started. Please wait...");
        QCOMPARE(fixture.provisioning->requests.size(), 1);
        QCOMPARE(fixture.provisioning->requests.first().password().size(), 8);

        fixture.provisioning->respond(answers);
        QTRY_VERIFY(flow.resultDialogOpen());
        QVERIFY(!flow.waitingDialogOpen());
        QCOMPARE(fixture.provisioning->stops, 1);
        QCOMPARE(flow.resultLines(),
                 (QStringList{"Device successfully connected to the Garden network", "",
                              "Device:", ipLine, "BSSID: 24:0a:c4:5e:71:a2"}));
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
        QTRY_COMPARE(flow.resultLines().size(), 7);
        QCOMPARE(flow.resultLines().mid(3),
                 (QStringList{"IP: 192.168.1.57", "BSSID: 24:0a:c4:5e:71:a2", "",
                              "The address could not be saved: the disk is full."}));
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
        QTest::qWait(20);
        QVERIFY(!flow.resultDialogOpen());
        QCOMPARE(fixture.preferences->writes, 0);
        QCOMPARE(setup.tile.password(), "12345678");
    }

    void failuresAreSaidInTheWaitingDialog()
    {
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();

        fixture.provisioning->startFailure =
            "UDP port bind failed: The bound address is already in use";
        setup.submit("Garden", "12345678");
        QTRY_COMPARE(flow.waitingText(),
                     "Provisioning failed: UDP port bind failed: The bound address is "
                     "already in use\n\nPress Stop and try again.");
        QCOMPARE(fixture.unhandled.size(), 1);
        flow.stopProvisioning();
        QCOMPARE(fixture.provisioning->stops, 1);

        // An error on the stream ends the run by itself: Stop has nothing left to stop.
        fixture.provisioning->startFailure.reset();
        setup.submit("Garden", "12345678");
        fixture.provisioning->failStream("Socket error: Network is unreachable");
        QTRY_VERIFY(flow.waitingText().startsWith(
            "Provisioning failed: Socket error: Network is unreachable"));
        QVERIFY(flow.waitingDialogOpen());
        flow.stopProvisioning();
        QCOMPARE(fixture.provisioning->stops, 1);
        QCOMPARE(fixture.unhandled.size(), 2);
        QVERIFY(!flow.resultDialogOpen());
    }

    // A small window can scroll the row away, and QML then destroys it: the run goes on.
    void runOutlivesItsRow()
    {
        testing::AppTestFixture fixture;
        StepTwoPageState page;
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

    void rowWithoutListReportsInsteadOfCrashing()
    {
        testing::AppTestFixture fixture;
        AccessPointTileState tile;
        tile.setSsid("Garden");
        tile.setPassword("12345678");
        tile.submit();
        QCOMPARE(fixture.unhandled,
                 QStringList{"Unhandled error: The row belongs to no network list"});
        QVERIFY(fixture.provisioning->requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProvisioningFlow)
#include "tst_provisioning_flow.moc"
