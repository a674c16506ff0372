// The network interface goes away while the guided setup broadcasts. Started by
// interface_loss.sh inside a namespace that it made, with ZEL_LOST_INTERFACE naming the
// interface that carries the default route; the test deletes that interface itself.
#include "fakes/app_test_fixture.h"
#include "fakes/controller_simulator_process.h"
#include "fakes/guided_setup.h"
#include "views/step_two_page.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace zel;

namespace {

qint64 sentPackets(const QString& interface)
{
    QFile counter("/sys/class/net/" + interface + "/statistics/tx_packets");
    if (!counter.open(QIODevice::ReadOnly))
        return -1;
    return counter.readAll().trimmed().toLongLong();
}

} // namespace

class TestInterfaceLoss : public QObject
{
    Q_OBJECT

private slots:
    void runEndsWithASocketError()
    {
        const QString interface = qEnvironmentVariable("ZEL_LOST_INTERFACE");
        if (interface.isEmpty())
            QSKIP("runs only through interface_loss.sh, which makes the namespace");
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        fixture.useRealKernel();

        const qint64 before = sentPackets(interface);
        QVERIFY(before >= 0);
        testing::GuidedSetup setup;
        setup.submit("garden", "12345678");
        ProvisioningFlow& flow = setup.flow();
        QVERIFY(flow.waitingDialogOpen());
        // The broadcast leaves through the interface before it goes.
        QTRY_VERIFY(sentPackets(interface) > before + 10);

        QCOMPARE(QProcess::execute("ip", {"link", "del", interface}), 0);
        QTRY_VERIFY(flow.waitingText() != "Provisioning started. Please wait...");
        qInfo("waiting dialog: %s", qPrintable(flow.waitingText()));
        QVERIFY(flow.waitingText().startsWith("Provisioning failed: Socket error: "));
        QVERIFY(flow.waitingDialogOpen());
        QCOMPARE(fixture.unhandled.size(), 1);
        QVERIFY(fixture.unhandled.first().startsWith("Unhandled error: Socket error: "));

        // Whatever the ended worker still had on its way changes nothing.
        QTest::qWait(100);
        QCOMPARE(fixture.unhandled.size(), 1);
        flow.stopProvisioning();
        QVERIFY(!flow.waitingDialogOpen());
        QVERIFY(!flow.resultDialogOpen());
        QCOMPARE(fixture.preferences->writes, 0);
    }
};

QTEST_GUILESS_MAIN(TestInterfaceLoss)
#include "tst_interface_loss.moc"
