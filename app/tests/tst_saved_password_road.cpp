// This PC's saved password from the guided setup's dialog to the controller, and from
// `wifi-enroll provision --saved-password`: the real lookup against a mock NetworkManager on a
// private bus, the real provisioner and the controller simulator, inside a network namespace of
// their own (run_in_namespace_with_bus.sh).
#include "fakes/app_test_fixture.h"
#include "fakes/controller_simulator_process.h"
#include "fakes/guided_setup.h"
#include "mock_network_manager_process.h"
#include "saved_password.h"
#include "views/step_two_page.h"

#include <QProcess>
#include <QtTest>

using namespace zel;
using Simulator = testing::ControllerSimulatorProcess;

namespace {

// The simulator prints the name and the password as the hex of their UTF-8 bytes, so the expected
// lines are built the same way: "HomeNet" becomes 486f6d654e6574.
QString hex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

} // namespace

// The tests share one mock NetworkManager, started before the first of them. Each test that sends
// starts a simulator with an address and BSSID of its own, so an answer can be told from the other
// test's.
class TestSavedPasswordRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without this variable the lookup would go to the PC's real system bus. A failure here
        // keeps the test functions from running.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"),
                 "run this test through run_in_namespace_with_bus.sh");
        QVERIFY(m_mock.start({QStringLiteral(SAVED_PASSWORDS_SCENARIO)}).isEmpty());
    }

    // "Use this PC's saved password", then "Submit": the controller learns that password.
    void dialogSendsTheSavedPassword()
    {
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        // Set before the setup exists, so that the tile's lookup goes over the bus to the mock.
        services::setSavedPasswordLookup(pc_network::systemSavedPasswordLookup());
        Simulator simulator(
            {"--ip", "192.168.1.57", "--bssid", "12:34:56:78:9a:bc", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());

        testing::GuidedSetup setup;
        setup.tile.setSsid("HomeNet");
        setup.tile.openPasswordDialog();
        // The answer comes over D-Bus while the event loop turns, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(setup.tile.savedPasswordKnown(), 5000);
        // A known password is not put into the field; the tile tells no more than that there is
        // one.
        QCOMPARE(setup.tile.password(), "");
        setup.tile.useSavedPassword();
        setup.tile.submit();
        QVERIFY(!setup.tile.passwordDialogOpen());
        QVERIFY(!setup.tile.savedPasswordKnown());
        QTRY_VERIFY_WITH_TIMEOUT(setup.flow().resultDialogOpen(), 20000);
        // The field was empty, so "home-secret" can only have come from the lookup. The BSSID in
        // this line is not the simulator's own.
        QCOMPARE(simulator.decodedLine(), "decoded ssid=" + hex("HomeNet") + " password="
                                              + hex("home-secret") + " bssid=00:00:00:00:00:00");
        // The password must not leak into the console, unhandled or start-up lines.
        for (const QString& line : fixture.diagnostics.console + fixture.diagnostics.unhandled
                                       + fixture.diagnostics.startup)
            QVERIFY2(!line.contains("home-secret"), qPrintable(line));
    }

    void toolSendsTheSavedPassword()
    {
        Simulator simulator(
            {"--ip", "192.168.1.58", "--bssid", "12:34:56:78:9a:bd", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());
        QProcess tool;
        tool.start(QStringLiteral(WIFI_ENROLL_TOOL),
                   {"provision", "--ssid", "HomeNet", "--saved-password", "--interface", "lan0",
                    "--timeout", "20"});
        // Ends the tool's standard input: if it asked for a password after all, it would read end
        // of file instead of waiting.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        const QByteArray output = tool.readAllStandardOutput() + tool.readAllStandardError();
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY2(output.contains("bssid=12:34:56:78:9a:bd"), output.constData());
        QVERIFY(!output.contains("home-secret"));
        // The simulator is another process, so its line may arrive after the tool has ended.
        QTRY_COMPARE(simulator.decodedLine(), "decoded ssid=" + hex("HomeNet")
                                                  + " password=" + hex("home-secret")
                                                  + " bssid=00:00:00:00:00:00");
    }

    // No simulator runs here: the refusal needs no controller. It goes to standard error with exit
    // code 2.
    void toolWithoutASavedPasswordRefuses()
    {
        QProcess tool;
        tool.start(QStringLiteral(WIFI_ENROLL_TOOL),
                   {"provision", "--ssid", "AgentNet", "--saved-password", "--interface", "lan0"});
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 2);
        QCOMPARE(tool.readAllStandardError(),
                 "wifi-enroll: this computer keeps no WPA/WPA2 password for \"AgentNet\" that it "
                 "hands over without asking; leave out --saved-password and type it\n");
        QCOMPARE(tool.readAllStandardOutput(), "");
    }

private:
    // Its saved connection for HomeNet keeps "home-secret".
    zel_testing::MockNetworkManager m_mock;
};

QTEST_GUILESS_MAIN(TestSavedPasswordRoad)
#include "tst_saved_password_road.moc"
