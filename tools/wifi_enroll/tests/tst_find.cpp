// `wifi-enroll find` on a LAN of namespaces (find_namespaces.sh builds it): the controller at a
// non-default address behind a stale entry and an address of its MAC without a web server,
// another host with a web server, a table hit, nothing there, bad options, and a VPN that takes
// every route.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// Packets the PC's link has sent, and dropped on the way out.
qint64 sentPackets(const QString& link)
{
    QProcess process;
    process.start(QStringLiteral("ip"),
                  {QStringLiteral("-n"), namespaceOf("FIND_NS_PC"), QStringLiteral("-s"),
                   QStringLiteral("-j"), QStringLiteral("link"), QStringLiteral("show"),
                   QStringLiteral("dev"), link});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return -1;
    const QJsonObject tx = QJsonDocument::fromJson(process.readAllStandardOutput())
                               .array()
                               .first()
                               .toObject()
                               .value(QStringLiteral("stats64"))
                               .toObject()
                               .value(QStringLiteral("tx"))
                               .toObject();
    return tx.value(QStringLiteral("packets")).toInteger(-1)
           + tx.value(QStringLiteral("dropped")).toInteger(0);
}

// A VPN's tun device "vpn0" in the PC's namespace, held open by tun_counter.py, which counts
// what enters it; the device and its routes go with it.
class Tunnel
{
public:
    Tunnel()
    {
        m_process.start(QStringLiteral("ip"),
                        {QStringLiteral("netns"), QStringLiteral("exec"), namespaceOf("FIND_NS_PC"),
                         QStringLiteral(SYSTEM_PYTHON), QStringLiteral(TUN_COUNTER),
                         QStringLiteral("vpn0")});
        m_ready = m_process.waitForReadyRead(10000)
                  && m_process.readLine().trimmed() == QByteArrayLiteral("ready");
    }
    ~Tunnel() { (void)close(); }
    bool ready() const { return m_ready; }
    // "ipv4 N other M to ...", once.
    QString close()
    {
        if (m_process.state() == QProcess::NotRunning)
            return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
        return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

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

    // The options that the parser alone refuses are in tst_options; the stray argument stays
    // here to show that its refusal is the process's exit status.
    void badOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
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

    // A VPN client's tun device whose routes 0.0.0.0/1 and 128.0.0.0/1 take every address but
    // the LAN's, no NetworkManager: the search goes through the LAN link and not one datagram
    // enters the tunnel; named by hand, the VPN is refused.
    void vpnTakingEveryRoute()
    {
        QVERIFY(forgetNeighbours());
        Tunnel tunnel;
        QVERIFY(tunnel.ready());
        const QString pc = namespaceOf("FIND_NS_PC");
        // Only our datagrams are of interest: no IPv6 of the kernel's own on the tunnel.
        QVERIFY(ip({QStringLiteral("netns"), QStringLiteral("exec"), pc, QStringLiteral("sysctl"),
                    QStringLiteral("-qw"), QStringLiteral("net.ipv6.conf.vpn0.disable_ipv6=1")}));
        QVERIFY(ip({QStringLiteral("-n"), pc, QStringLiteral("address"), QStringLiteral("add"),
                    QStringLiteral("10.8.0.2/24"), QStringLiteral("dev"), QStringLiteral("vpn0")}));
        QVERIFY(ip({QStringLiteral("-n"), pc, QStringLiteral("link"), QStringLiteral("set"),
                    QStringLiteral("vpn0"), QStringLiteral("up")}));
        for (const QString& half : {QStringLiteral("0.0.0.0/1"), QStringLiteral("128.0.0.0/1")})
            QVERIFY(ip({QStringLiteral("-n"), pc, QStringLiteral("route"), QStringLiteral("add"),
                        half, QStringLiteral("dev"), QStringLiteral("vpn0")}));
        const qint64 tunnelBefore = sentPackets(QStringLiteral("vpn0"));
        const qint64 lanBefore = sentPackets(QStringLiteral("eth0"));
        QVERIFY(tunnelBefore >= 0 && lanBefore >= 0);

        const Run run = find({QStringLiteral("--bssid"), controllerMac});
        const Run named = find({QStringLiteral("--bssid"), controllerMac,
                                QStringLiteral("--interface"), QStringLiteral("vpn0")});
        const qint64 tunnelSent = sentPackets(QStringLiteral("vpn0")) - tunnelBefore;
        const qint64 lanSent = sentPackets(QStringLiteral("eth0")) - lanBefore;
        const QString entered = tunnel.close();
        qInfo("with a VPN on 0.0.0.0/1 + 128.0.0.0/1: vpn0 sent %lld packets (%s), eth0 sent %lld",
              tunnelSent, qPrintable(entered), lanSent);

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("192.168.60.137\n"));
        QVERIFY2(run.errors.contains(QStringLiteral("Sweeping 192.168.60.0/24 (253 addresses) "
                                                    "through eth0")),
                 qPrintable(run.errors));
        QCOMPARE(named.exitCode, 2);
        QCOMPARE(named.output, QString());
        QVERIFY2(named.errors.contains(QStringLiteral("vpn0 is a VPN")), qPrintable(named.errors));
        QVERIFY2(entered.startsWith(QStringLiteral("ipv4 0 ")), qPrintable(entered));
        QCOMPARE(tunnelSent, 0);
        // The sweep's ARP requests and the HTTP checks (the sweep ends once the controller is
        // in the table, so fewer than the subnet's 253).
        QVERIFY(lanSent > 0);
    }
};

QTEST_GUILESS_MAIN(TestFind)
#include "tst_find.moc"
