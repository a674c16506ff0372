// The guided setup from the chosen row to the stored address, with the real provisioner and
// sockets and the controller simulator answering. Runs inside a network namespace of its own.
#include "fakes/app_test_fixture.h"
#include "fakes/controller_simulator_process.h"
#include "fakes/diagnostics_capture.h"
#include "fakes/guided_setup.h"
#include "platform/app_support_report.h"
#include "platform/diagnostics.h"
#include "views/step_two_page.h"

#include <QUdpSocket>
#include <QtTest>

#include <optional>

#include <memory>
#include <vector>

using namespace zel;
using Simulator = testing::ControllerSimulatorProcess;

namespace {

// Gives the lower-case hex of the text's UTF-8 bytes, the form the simulator's decoded line is
// compared in: "Gärten" becomes 47c3a47274656e, with ä as the two bytes c3 a4.
QString hex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

} // namespace

// Each test builds the fixture, switches it to the real provisioner and only then creates the
// guided setup, so the flow runs on real sockets. Locals are destroyed in reverse order, so the
// setup and its flow are gone before the fixture they were built on. Where an answer is expected,
// the simulator must report ready before the password is submitted. Results arrive through the
// event loop, hence the waiting QTRY checks.
class TestGuidedSetupRoad : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_diagnostics;

private slots:
    void initTestCase()
    {
        // Qt Test runs none of the test functions when initTestCase fails, so a missing simulator
        // shows up once here and not as a row of timeouts.
        QVERIFY2(!qEnvironmentVariableIsEmpty("ZEL_CONTROLLER_SIMULATOR"),
                 "ZEL_CONTROLLER_SIMULATOR must name the simulator program");
    }

    // A fresh capture for each test, so an exact comparison of the console lines sees nothing left
    // by the test before.
    void init() { m_diagnostics.emplace(); }

    void cleanup() { m_diagnostics.reset(); }

    void answerIsShownAndStored()
    {
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        Simulator simulator(
            {"--ip", "192.168.1.57", "--bssid", "12:34:56:78:9a:bc", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());

        testing::GuidedSetup setup;
        setup.submit("Gärten", "secret-password");
        ProvisioningFlow& flow = setup.flow();
        // The whole list is compared, so the network name must be the one line printed; a line
        // with the password in it would fail here.
        QCOMPARE(m_diagnostics->console, QStringList{"Gärten"});
        QVERIFY(flow.waitingDialogOpen());
        QCOMPARE(flow.waitingText(), "Provisioning started. Please wait...");

        QTRY_VERIFY_WITH_TIMEOUT(flow.resultDialogOpen(), 20000);
        QVERIFY(!flow.waitingDialogOpen());
        // The plain lines hold the name as it is. Their order matters to the other tests, which
        // read index 3 for the IP and index 4 for the BSSID.
        QCOMPARE(flow.resultLines(),
                 (QStringList{"Device successfully connected to the Gärten network", "",
                              "Device:", "IP: 192.168.1.57", "BSSID: 12:34:56:78:9a:bc"}));
        // The text for the screen wraps the name in the Unicode isolates U+2068 and U+2069, so a
        // right-to-left network name cannot reorder the words around it.
        QCOMPARE(
            flow.resultDisplay(),
            QString::fromUtf8("Device successfully connected to the \u2068Gärten\u2069 "
                              "network\n\nDevice:\nIP: 192.168.1.57\nBSSID: 12:34:56:78:9a:bc"));
        // Storing may finish after the dialog has opened, so this waits for the value and does not
        // read it once.
        QTRY_COMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");
        // What the simulator decoded from the broadcast must match byte for byte what was typed,
        // including the two-byte ä.
        QCOMPARE(simulator.decodedLine(), "decoded ssid=" + hex("Gärten")
                                              + " password=" + hex("secret-password")
                                              + " bssid=00:00:00:00:00:00");
        QVERIFY(fixture.unhandled.isEmpty());
    }

    void onlyTheFirstOfTwoControllersIsUsed()
    {
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        Simulator first({"--ip", "10.0.0.1", "--bssid", "aa:aa:aa:aa:aa:01", "--keep-running",
                         "--timeout", "30"});
        Simulator second({"--ip", "10.0.0.2", "--bssid", "aa:aa:aa:aa:aa:02", "--keep-running",
                          "--timeout", "30"});
        QVERIFY(first.waitUntilReady());
        QVERIFY(second.waitUntilReady());

        testing::GuidedSetup setup;
        setup.submit("garden", "12345678");
        ProvisioningFlow& flow = setup.flow();
        QTRY_VERIFY_WITH_TIMEOUT(flow.resultDialogOpen(), 20000);
        // One answer stored: its address and, with it, its hardware address.
        QTRY_VERIFY(fixture.preferences->writes == 2);
        const QString ip = fixture.preferences->values.value("ip");
        // Either controller may answer first, so both addresses are accepted; the hardware address
        // stored with it must then belong to the same controller.
        QVERIFY2(ip == "10.0.0.1" || ip == "10.0.0.2", qPrintable(ip));
        QCOMPARE(fixture.preferences->values.value("bssid"),
                 ip == "10.0.0.1" ? "aa:aa:aa:aa:aa:01" : "aa:aa:aa:aa:aa:02");
        QCOMPARE(flow.resultLines().at(3), "IP: " + ip);
        // Whatever arrives later goes nowhere: the provisioner was stopped with the first answer.
        QTest::qWait(300);
        // Storing a second answer would add two more writes and make this 4.
        QCOMPARE(fixture.preferences->writes, 2);
        QCOMPARE(flow.resultLines().at(3), "IP: " + ip);
    }

    void answerWithoutAddressKeepsTheStoredOne()
    {
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        // Put straight into the map, which does not count as a write, so the count can still be
        // expected to be 0 at the end.
        fixture.preferences->values.insert("ip", "192.168.1.2");
        Simulator simulator({"--no-ip", "--bssid", "00:0a:ff:10:01:ab", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());

        testing::GuidedSetup setup;
        setup.submit("", "12345678");
        ProvisioningFlow& flow = setup.flow();
        QTRY_VERIFY_WITH_TIMEOUT(flow.resultDialogOpen(), 20000);
        QCOMPARE(flow.resultLines().at(3), "IP: null");
        QCOMPARE(flow.resultLines().at(4), "BSSID: 00:0a:ff:10:01:ab");
        // The missing address ends in one unhandled error. Waiting for it first gives the two
        // checks below their meaning: earlier, they would pass just because nothing had been
        // attempted yet.
        QTRY_COMPARE(fixture.unhandled.size(), 1);
        QCOMPARE(fixture.preferences->values.value("ip"), "192.168.1.2");
        QCOMPARE(fixture.preferences->writes, 0);
    }

    void stopBeforeAnyAnswer()
    {
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        testing::GuidedSetup setup;
        setup.submit("garden", "12345678");
        ProvisioningFlow& flow = setup.flow();
        QVERIFY(flow.waitingDialogOpen());
        flow.stopProvisioning();
        QVERIFY(!flow.waitingDialogOpen());
        QVERIFY(!flow.resultDialogOpen());
        // Keeps the event loop running for a moment, so work still queued when the flow was
        // stopped would show up as a write.
        QTest::qWait(100);
        QCOMPARE(fixture.preferences->writes, 0);
        // Stopping leaves the password in the tile, so another attempt needs no retyping.
        QCOMPARE(setup.tile.password(), "12345678");
    }

    // Closing the app takes the network list and its flow with it: the broadcast ends with the
    // same log line as "Stop".
    void closingDuringASetupStopsItAsStopDoes()
    {
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        // The sink holds its own reference to the list, so the list lives as long as either the
        // sink or this test uses it.
        auto library = std::make_shared<QStringList>();
        const DiagnosticsSink previous =
            setDiagnosticsSink([library](Diagnostic kind, const QString& line) {
                if (kind == Diagnostic::LibraryLog)
                    *library << line;
            });
        {
            // The end of this inner scope plays the part of closing the app: it destroys the setup
            // while the broadcast is running. The check for no "Provisioning stopped" just before
            // it proves that the line counted later comes from the destruction.
            testing::GuidedSetup setup;
            setup.submit("garden", "12345678");
            QVERIFY(setup.flow().waitingDialogOpen());
            QTRY_VERIFY(library->join('\n').contains("Provisioning started"));
            QVERIFY(!library->join('\n').contains("Provisioning stopped"));
        }
        // Put back only after the scope has ended, because the stop line is logged while the setup
        // is being destroyed.
        setDiagnosticsSink(previous);
        QCOMPARE(library->filter("Provisioning stopped").size(), 1);
        QCOMPARE(lastSetupAttempt()->outcome, "stopped: the app closed");
    }

    void failedStartIsShownInTheWaitingDialog()
    {
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        QUdpSocket blocker;
        // Holds the port without sharing it, so the provisioner's own bind fails and the start
        // with it.
        QVERIFY(blocker.bind(QHostAddress::AnyIPv4, 18266, QUdpSocket::DontShareAddress));

        testing::GuidedSetup setup;
        setup.submit("garden", "12345678");
        ProvisioningFlow& flow = setup.flow();
        // Only the beginning is compared; the reason after the last colon is left open.
        QTRY_VERIFY(flow.waitingText().startsWith("Provisioning failed: UDP port bind failed: "));
        QVERIFY(flow.waitingDialogOpen());
        QCOMPARE(fixture.unhandled.size(), 1);
        QVERIFY(fixture.unhandled.first().startsWith("Unhandled error: UDP port bind failed: "));
        flow.stopProvisioning();
        QVERIFY(!flow.waitingDialogOpen());

        // Frees the port, without which the second attempt would fail in the same way.
        blocker.close();
        Simulator simulator({"--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());
        setup.tile.openPasswordDialog();
        setup.tile.submit();
        // Checked right after the submit, without waiting: the failure text of the first attempt
        // must already have been replaced.
        QCOMPARE(flow.waitingText(), "Provisioning started. Please wait...");
        QTRY_VERIFY_WITH_TIMEOUT(flow.resultDialogOpen(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestGuidedSetupRoad)
#include "tst_guided_setup_road.moc"
