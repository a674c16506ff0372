// The guided setup from the chosen row to the stored address, with the real provisioner and
// sockets and the controller simulator answering. Runs inside a network namespace of its own.
#include "fakes/app_test_fixture.h"
#include "fakes/controller_simulator_process.h"
#include "platform/console.h"
#include "views/step_two_page.h"

#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using namespace zel;
using Simulator = testing::ControllerSimulatorProcess;
using testing::submitPassword;

namespace {

QString hex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

} // namespace

class TestGuidedSetupRoad : public QObject
{
    Q_OBJECT

    QStringList m_console;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("ZEL_CONTROLLER_SIMULATOR"),
                 "ZEL_CONTROLLER_SIMULATOR must name the simulator program");
    }

    void init()
    {
        m_console.clear();
        setConsoleSink([this](const QString& line) { m_console << line; });
    }

    void cleanup() { setConsoleSink({}); }

    void answerIsShownAndStored()
    {
        testing::AppTestFixture fixture;
        Simulator simulator({"--ip", "192.168.1.57", "--bssid", "12:34:56:78:9a:bc", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());

        AccessPointTileState tile;
        submitPassword(tile, "Gärten", "secret-password");
        QCOMPARE(m_console, QStringList{"Gärten"});
        QVERIFY(tile.waitingDialogOpen());
        QCOMPARE(tile.waitingText(), "Provisioning started. Please wait...");

        QTRY_VERIFY_WITH_TIMEOUT(tile.resultDialogOpen(), 20000);
        QVERIFY(!tile.waitingDialogOpen());
        QCOMPARE(tile.resultLines(), (QStringList{"Device successfully connected to the Gärten network", "",
                                                  "Device:", "IP: 192.168.1.57", "BSSID: 12:34:56:78:9a:bc"}));
        QCOMPARE(tile.resultDisplay(), QString::fromUtf8("Device successfully connected to the \u2068Gärten\u2069 "
                                                         "network\n\nDevice:\nIP: 192.168.1.57\nBSSID: 12:34:56:78:9a:bc"));
        QTRY_COMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");
        QCOMPARE(simulator.decodedLine(), "decoded ssid=" + hex("Gärten") + " password="
                                              + hex("secret-password") + " bssid=00:00:00:00:00:00");
        QVERIFY(fixture.unhandled.isEmpty());
    }

    void onlyTheFirstOfTwoControllersIsUsed()
    {
        testing::AppTestFixture fixture;
        Simulator first({"--ip", "10.0.0.1", "--bssid", "aa:aa:aa:aa:aa:01", "--keep-running", "--timeout", "30"});
        Simulator second({"--ip", "10.0.0.2", "--bssid", "aa:aa:aa:aa:aa:02", "--keep-running", "--timeout", "30"});
        QVERIFY(first.waitUntilReady());
        QVERIFY(second.waitUntilReady());

        AccessPointTileState tile;
        submitPassword(tile, "garden", "12345678");
        QTRY_VERIFY_WITH_TIMEOUT(tile.resultDialogOpen(), 20000);
        QTRY_VERIFY(fixture.preferences->writes == 1);
        const QString ip = fixture.preferences->values.value("ip");
        QVERIFY2(ip == "10.0.0.1" || ip == "10.0.0.2", qPrintable(ip));
        QCOMPARE(tile.resultLines().at(3), "IP: " + ip);
        // Whatever arrives later goes nowhere: the provisioner was stopped with the first answer.
        QTest::qWait(300);
        QCOMPARE(fixture.preferences->writes, 1);
        QCOMPARE(tile.resultLines().at(3), "IP: " + ip);
    }

    void answerWithoutAddressKeepsTheStoredOne()
    {
        testing::AppTestFixture fixture;
        fixture.preferences->values.insert("ip", "192.168.1.2");
        Simulator simulator({"--no-ip", "--bssid", "00:0a:ff:10:01:ab", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());

        AccessPointTileState tile;
        submitPassword(tile, "", "12345678");
        QTRY_VERIFY_WITH_TIMEOUT(tile.resultDialogOpen(), 20000);
        QCOMPARE(tile.resultLines().at(3), "IP: null");
        QCOMPARE(tile.resultLines().at(4), "BSSID: 00:0a:ff:10:01:ab");
        QTRY_COMPARE(fixture.unhandled.size(), 1);
        QCOMPARE(fixture.preferences->values.value("ip"), "192.168.1.2");
        QCOMPARE(fixture.preferences->writes, 0);
    }

    void stopBeforeAnyAnswer()
    {
        testing::AppTestFixture fixture;
        AccessPointTileState tile;
        submitPassword(tile, "garden", "12345678");
        QVERIFY(tile.waitingDialogOpen());
        tile.stopProvisioning();
        QVERIFY(!tile.waitingDialogOpen());
        QVERIFY(!tile.resultDialogOpen());
        QTest::qWait(100);
        QCOMPARE(fixture.preferences->writes, 0);
        QCOMPARE(tile.password(), "12345678");
    }

    void failedStartIsShownInTheWaitingDialog()
    {
        testing::AppTestFixture fixture;
        QUdpSocket blocker;
        QVERIFY(blocker.bind(QHostAddress::AnyIPv4, 18266, QUdpSocket::DontShareAddress));

        AccessPointTileState tile;
        submitPassword(tile, "garden", "12345678");
        QTRY_VERIFY(tile.waitingText().startsWith("Provisioning failed: UDP port bind failed: "));
        QVERIFY(tile.waitingDialogOpen());
        QCOMPARE(fixture.unhandled.size(), 1);
        QVERIFY(fixture.unhandled.first().startsWith("Unhandled error: UDP port bind failed: "));
        tile.stopProvisioning();
        QVERIFY(!tile.waitingDialogOpen());

        blocker.close();
        Simulator simulator({"--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());
        tile.openPasswordDialog();
        tile.submit();
        QCOMPARE(tile.waitingText(), "Provisioning started. Please wait...");
        QTRY_VERIFY_WITH_TIMEOUT(tile.resultDialogOpen(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestGuidedSetupRoad)
#include "tst_guided_setup_road.moc"
