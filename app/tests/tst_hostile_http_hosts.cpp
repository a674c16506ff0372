// The home screen's status and search with the system's own services against hosts that never
// stop answering (hostile_http_hosts.sh): endless header lines at .20, an endless body at .21.
// Once the verdict is in, the process neither grows nor works, whatever the host still sends,
// and the host holds no connection of ours; the same after the search found such a host.
#include "fakes/app_test_fixture.h"
#include "views/home_page.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

using namespace zel;

namespace {

struct ProcessUse
{
    qint64 residentKb = 0;
    qint64 cpuTicks = 0;
};

// This process as the kernel counts it: resident memory and CPU time (user and system).
ProcessUse processUse()
{
    ProcessUse use;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                use.residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The fields after the command's closing parenthesis, which may hold spaces; utime and
        // stime are the 14th and 15th fields of the whole line.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        use.cpuTicks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    }
    return use;
}

// The connections the hostile server at `address` holds now.
int heldConnections(const QString& address)
{
    QFile file(qEnvironmentVariable("HOSTILE_HTTP_STATE") + u'/' + address);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toInt();
}

// While the host goes on sending: what the process gained in that time.
ProcessUse gainedWhileTheHostSends()
{
    const ProcessUse before = processUse();
    // Long enough for a reader that kept reading to show (a core's worth of CPU, megabytes);
    // the figures asserted are amounts, not speeds.
    QTest::qWait(2000);
    const ProcessUse after = processUse();
    return {after.residentKb - before.residentKb, after.cpuTicks - before.cpuTicks};
}

void verifyFlat(const ProcessUse& gained)
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    QVERIFY2(gained.residentKb < 4096,
             qPrintable(QStringLiteral("grew by %1 kB").arg(gained.residentKb)));
    QVERIFY2(gained.cpuTicks < ticksPerSecond / 4,
             qPrintable(QStringLiteral("used %1 CPU ticks").arg(gained.cpuTicks)));
}

void useRealChecks(testing::AppTestFixture& fixture)
{
    fixture.useRealKernel();
    services::setControllerCheckFactory([] {
        return std::make_unique<pc_network::ControllerCheck>(
            pc_network::ControllerCheck::systemServices());
    });
    services::setControllerFinderFactory(
        [] { return std::make_unique<pc_network::ControllerFinder>(); });
}

} // namespace

class TestHostileHttpHosts : public QObject
{
    Q_OBJECT

private slots:
    void flatAfterTheVerdict_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("endless header lines") << QStringLiteral("192.168.61.20");
        QTest::newRow("endless body") << QStringLiteral("192.168.61.21");
    }
    void flatAfterTheVerdict()
    {
        QFETCH(QString, address);
        testing::AppTestFixture fixture;
        useRealChecks(fixture);
        fixture.preferences->values.insert("ip", address);

        HomePageState state;
        state.setOnTop(true);
        fixture.window->reportFirstFrame();
        const QString answers = QStringLiteral("A web page answers at %1; this PC cannot tell "
                                               "whether it is the controller.")
                                    .arg(address);
        QTRY_COMPARE_WITH_TIMEOUT(state.status(), answers, 10000);
        QTRY_COMPARE(heldConnections(address), 0);
        verifyFlat(gainedWhileTheHostSends());

        // "Check again" as often as the user likes: each time the host is asked and let go.
        for (int attempt = 0; attempt < 8; ++attempt) {
            state.checkAgain();
            QTRY_VERIFY_WITH_TIMEOUT(!state.checking(), 10000);
            QCOMPARE(state.status(), answers);
        }
        QTRY_COMPARE(heldConnections(address), 0);

        // Away from home and back.
        state.setOnTop(false);
        verifyFlat(gainedWhileTheHostSends());
        QCOMPARE(heldConnections(address), 0);
        QVERIFY(fixture.unhandled.isEmpty());
    }

    // The search finds the host that holds the hardware address at one of its two hostile
    // addresses: after "found", nothing of either is still read.
    void flatAfterTheSearchFoundIt()
    {
        testing::AppTestFixture fixture;
        useRealChecks(fixture);
        fixture.preferences->values.insert("ip", "192.168.61.99");
        fixture.preferences->values.insert("bssid", "02:5a:e1:00:02:21");

        HomePageState state;
        state.setOnTop(true);
        fixture.window->reportFirstFrame();
        QTRY_COMPARE_WITH_TIMEOUT(state.status(),
                                  QStringLiteral("No answer from the controller at 192.168.61.99."),
                                  10000);
        QVERIFY(state.canFind());
        state.findController();
        // Whichever of its two addresses the table names first.
        QTRY_VERIFY_WITH_TIMEOUT(!state.foundAddress().isEmpty(), 30000);
        QVERIFY2(QStringList({"192.168.61.20", "192.168.61.21"}).contains(state.foundAddress()),
                 qPrintable(state.foundAddress()));
        QTRY_COMPARE(heldConnections(QStringLiteral("192.168.61.20")), 0);
        QTRY_COMPARE(heldConnections(QStringLiteral("192.168.61.21")), 0);
        verifyFlat(gainedWhileTheHostSends());
        QVERIFY(fixture.unhandled.isEmpty());
    }
};

QTEST_MAIN(TestHostileHttpHosts)
#include "tst_hostile_http_hosts.moc"
