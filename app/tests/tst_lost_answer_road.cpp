// A controller that decodes the setup broadcast and joins the network, but whose answer never
// reaches this PC: the real provisioner, sweep, neighbour table and HTTP check find it as a new
// device during the wait, "Use this address" stores it, and the home screen's check finds the
// controller there. The simulator runs in a namespace of its own behind a veth pair.
#include "fakes/app_test_fixture.h"
#include "fakes/guided_setup.h"
#include "views/home_page.h"

#include <QProcess>
#include <QtTest>

using namespace zel;

class TestLostAnswerRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("ZEL_CONTROLLER_SIMULATOR"),
                 "ZEL_CONTROLLER_SIMULATOR must name the simulator program");
        QVERIFY2(!qEnvironmentVariableIsEmpty("ZEL_CONTROLLER_NETNS"),
                 "run this test through lost_answer_lan.sh");
    }

    void lostAnswerIsFoundAsANewDevice()
    {
        testing::AppTestFixture fixture;
        fixture.useRealKernel();
        services::setProvisioningSessionFactory(&espTouchSession);
        services::setNewDeviceSearchFactory(
            [] { return std::make_unique<pc_network::NewDeviceSearch>(); });
        services::setControllerCheckFactory([] {
            return std::make_unique<pc_network::ControllerCheck>(
                pc_network::ControllerCheck::systemServices());
        });

        QProcess simulator;
        simulator.start(QStringLiteral("ip"),
                        {"netns", "exec", qEnvironmentVariable("ZEL_CONTROLLER_NETNS"),
                         qEnvironmentVariable("ZEL_CONTROLLER_SIMULATOR"), "--join-silently",
                         "192.168.1.57/24", "--device", "air0", "--timeout", "120"});
        QByteArray said;
        const auto saidSoFar = [&] {
            said += simulator.readAllStandardOutput();
            return said;
        };
        QTRY_VERIFY_WITH_TIMEOUT(saidSoFar().contains("ready\n"), 10000);

        testing::GuidedSetup setup;
        ProvisioningFlow& flow = setup.flow();
        setup.submit("Garden", "12345678");
        QTRY_VERIFY_WITH_TIMEOUT(saidSoFar().contains("joined 192.168.1.57"), 30000);
        QVERIFY(flow.newDevices().isEmpty());

        fixture.clock->advanceSeconds(45);
        QTRY_COMPARE_WITH_TIMEOUT(flow.newDevices().size(), 1, 30000);
        QCOMPARE(flow.newDevices().first().toMap().value("address").toString(), "192.168.1.57");
        QCOMPARE(fixture.preferences->writes, 0);

        flow.useNewDevice("192.168.1.57");
        QVERIFY(flow.resultDialogOpen());
        QTRY_COMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");
        QCOMPARE(fixture.preferences->values.value("bssid"), "02:5a:e1:00:01:57");

        HomePageState home;
        home.setOnTop(true);
        fixture.window->reportActive(true);
        fixture.window->reportFirstFrame();
        QTRY_COMPARE_WITH_TIMEOUT(home.status(),
                                  QStringLiteral("Controller answers at 192.168.1.57"), 10000);
        QVERIFY2(fixture.unhandled.isEmpty(), qPrintable(fixture.unhandled.join('\n')));
        simulator.kill();
        simulator.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(TestLostAnswerRoad)
#include "tst_lost_answer_road.moc"
