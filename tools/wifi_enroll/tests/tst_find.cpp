// `wifi-enroll find` on a LAN of namespaces (find_namespaces.sh builds it): the controller at a
// non-default address behind a stale entry and an address of its MAC without a web server,
// another host with a web server, a table hit, nothing there, and bad options.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace {

const QString controllerMac = QStringLiteral("02:5a:e1:00:01:37");

struct Run
{
    int exitCode = -1;
    QString output;
    QString errors;
    qint64 milliseconds = 0;
};

QString namespaceOf(const char* variable)
{
    return qEnvironmentVariable(variable);
}

bool ip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// The PC forgets every neighbour it learnt, as after a reboot.
bool forgetNeighbours()
{
    return ip({QStringLiteral("-n"), namespaceOf("FIND_NS_PC"), QStringLiteral("neigh"),
               QStringLiteral("flush"), QStringLiteral("dev"), QStringLiteral("eth0")});
}

Run find(const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                              namespaceOf("FIND_NS_PC"), QStringLiteral(WIFI_ENROLL_TOOL),
                              QStringLiteral("find")}
                      + arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.milliseconds = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestFind : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!namespaceOf("FIND_NS_PC").isEmpty(), "run through find_namespaces.sh");
    }

    // The figure for the notes: a controller that came back at .137 of a /24, with an empty
    // neighbour table.
    void foundBySweep()
    {
        QVERIFY(forgetNeighbours());
        const Run run = find({QStringLiteral("--bssid"), controllerMac,
                              QStringLiteral("--interface"), QStringLiteral("eth0")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("192.168.60.137\n"));
        QVERIFY2(run.errors.contains(QStringLiteral("Sweeping 192.168.60.0/24 (253 addresses)")),
                 qPrintable(run.errors));
        QVERIFY(!run.errors.contains(QStringLiteral("192.168.60.77")));
        qInfo("found in a /24 with an empty neighbour table: %lld ms", run.milliseconds);
    }

    // Right after a search the table holds the controller: no sweep at all.
    void foundInTable()
    {
        const Run run = find({QStringLiteral("--bssid"), controllerMac,
                              QStringLiteral("--interface"), QStringLiteral("eth0")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("192.168.60.137\n"));
        QVERIFY2(!run.errors.contains(QStringLiteral("Sweeping")), qPrintable(run.errors));
        qInfo("found in the neighbour table: %lld ms", run.milliseconds);
    }

    // A stale entry names the MAC at an address nobody holds now, and the controller's second
    // address resolves to its MAC but serves no web page: both are checked and passed over.
    // Without --interface, the default route's adapter; the MAC given in upper case.
    void foundPastStaleEntryAndAddressWithoutHttp()
    {
        QVERIFY(forgetNeighbours());
        QVERIFY(ip({QStringLiteral("-n"), namespaceOf("FIND_NS_PC"), QStringLiteral("neigh"),
                    QStringLiteral("replace"), QStringLiteral("192.168.60.23"),
                    QStringLiteral("lladdr"), controllerMac, QStringLiteral("dev"),
                    QStringLiteral("eth0"), QStringLiteral("nud"), QStringLiteral("stale")}));
        const Run run = find({QStringLiteral("--bssid"), controllerMac.toUpper()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("192.168.60.137\n"));
        const qsizetype stale = run.errors.indexOf(QStringLiteral("Checking 192.168.60.23"));
        const qsizetype sweep = run.errors.indexOf(QStringLiteral("Sweeping"));
        const qsizetype noHttp = run.errors.indexOf(QStringLiteral("Checking 192.168.60.50"));
        const qsizetype controller = run.errors.indexOf(QStringLiteral("Checking 192.168.60.137"));
        QVERIFY2(stale >= 0 && stale < sweep && sweep < noHttp && noHttp < controller,
                 qPrintable(run.errors));
        qInfo("found past a stale entry (a 2 s HTTP time-out) and a MAC without HTTP: %lld ms",
              run.milliseconds);
    }

    void nothingThere()
    {
        QVERIFY(forgetNeighbours());
        const Run run = find({QStringLiteral("--bssid"), QStringLiteral("02:5a:e1:00:09:99"),
                              QStringLiteral("--interface"), QStringLiteral("eth0")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.output, QString());
        QVERIFY2(
            run.errors.contains(QStringLiteral("02:5a:e1:00:09:99 not found in 192.168.60.0/24")),
            qPrintable(run.errors));
        QVERIFY(!run.errors.contains(QStringLiteral("Checking")));
        qInfo("gave up on a /24: %lld ms", run.milliseconds);
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no BSSID") << QStringList{QStringLiteral("--interface"),
                                                 QStringLiteral("eth0")};
        QTest::newRow("five pairs")
            << QStringList{QStringLiteral("--bssid"), QStringLiteral("02:5a:e1:00:01")};
        QTest::newRow("unknown adapter")
            << QStringList{QStringLiteral("--bssid"), controllerMac, QStringLiteral("--interface"),
                           QStringLiteral("nosuch0")};
        QTest::newRow("stray argument")
            << QStringList{QStringLiteral("--bssid"), controllerMac, QStringLiteral("extra")};
    }
    void badOptions()
    {
        QFETCH(QStringList, arguments);
        const Run run = find(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.output, QString());
    }

    // What the user typed comes back escaped, one line.
    void adapterNameEscaped()
    {
        const Run run = find({QStringLiteral("--bssid"), controllerMac,
                              QStringLiteral("--interface"), QStringLiteral("eth\x1b[2J0")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.errors.contains(QChar(0x1b)));
        QVERIFY2(run.errors.contains(QStringLiteral("eth\\x1B[2J0")), qPrintable(run.errors));
    }
};

QTEST_GUILESS_MAIN(TestFind)
#include "tst_find.moc"
