// Which link `wifi-enroll provision` broadcasts on when the PC has a WiFi and an Ethernet link
// and the default route is on the Ethernet one: the namespaces of two_links_namespaces.sh, the
// controller simulator on the WiFi side, a datagram counter on each side.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

const QString toolPath = QStringLiteral(WIFI_ENROLL_TOOL);
const QString simulatorPath = QStringLiteral(CONTROLLER_SIMULATOR);
const QString python = QStringLiteral(SYSTEM_PYTHON);
const QString counterScript = QStringLiteral(COUNT_DATAGRAMS);
const QString mockScript = QStringLiteral(MOCK_PC_NETWORK);
constexpr int processTimeoutMs = 60'000;

QString namespaceNamed(const char* variable)
{
    return qEnvironmentVariable(variable);
}

// A program, in a namespace when one is named, that says "ready" once it is listening. It is
// asked to end by closing its standard input, then by a signal.
class Helper
{
public:
    Helper(const QString& netns, const QString& program, const QStringList& arguments)
    {
        if (netns.isEmpty()) {
            m_process.start(program, arguments);
        } else {
            m_process.start(QStringLiteral("ip"),
                            QStringList{"netns", "exec", netns, program} + arguments);
        }
        m_ready =
            m_process.waitForStarted()
            && QTest::qWaitFor(
                [this] {
                    return m_process.canReadLine() || m_process.state() == QProcess::NotRunning;
                },
                processTimeoutMs)
            && m_process.readLine().trimmed() == "ready";
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (m_process.waitForFinished(3'000))
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5'000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool isReady() const { return m_ready; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// The datagrams to port 7001 that one side of a link received; -1 when it could not be read.
class Counter
{
public:
    explicit Counter(const QString& netns) : m_helper(netns, python, {counterScript}) {}
    bool isReady() const { return m_helper.isReady(); }
    int finish()
    {
        QProcess& process = m_helper.process();
        process.closeWriteChannel();
        if (!process.waitForFinished(10'000))
            return -1;
        const QByteArray line = process.readAllStandardOutput().trimmed();
        bool ok = false;
        const int count = line.startsWith("count ") ? line.mid(6).toInt(&ok) : -1;
        return ok ? count : -1;
    }

private:
    Helper m_helper;
};

// Every packet the namespace's eth0 received, ARP and all (IPv6 is off there).
qint64 receivedPackets(const QString& netns)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), {"-n", netns, "-j", "-s", "link", "show", "eth0"});
    if (!ip.waitForFinished(10'000))
        return -1;
    const QJsonDocument links = QJsonDocument::fromJson(ip.readAllStandardOutput());
    return links[0]["stats64"]["rx"]["packets"].toInteger(-1);
}

} // namespace

class TestTwoLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void provision_data();
    void provision();
    void unknownAdapterIsRefused();
};

void TestTwoLinks::initTestCase()
{
    for (const char* variable : {"TWO_LINKS_PC", "TWO_LINKS_WIFI", "TWO_LINKS_ETHERNET",
                                 "ONE_LINK_PC", "ONE_LINK_WIFI", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        if (qEnvironmentVariableIsEmpty(variable))
            QFAIL(qPrintable(QStringLiteral("%1 is not set: run this through "
                                            "two_links_namespaces.sh")
                                 .arg(QLatin1String(variable))));
    }
}

void TestTwoLinks::provision_data()
{
    QTest::addColumn<QString>("pc");
    QTest::addColumn<QString>("wifi");
    QTest::addColumn<QString>("ethernet");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("networkManager");
    QTest::addColumn<bool>("answered");
    // A pattern of the debug line that names the choice. The reasons' wording is the choosing
    // module's; only the adapters they name are checked here.
    QTest::addColumn<QString>("logged");

    const QString pc = namespaceNamed("TWO_LINKS_PC");
    const QString wifi = namespaceNamed("TWO_LINKS_WIFI");
    const QString ethernet = namespaceNamed("TWO_LINKS_ETHERNET");
    // Set up before any test function runs, so its index is known here.
    const int wl0 = QNetworkInterface::interfaceIndexFromName(QStringLiteral("wl0"));
    const QString pinned =
        QStringLiteral(R"(Broadcast to 255\.255\.255\.255:7001, through interface index %1: )")
            .arg(wl0);
    const QString asRouted =
        QStringLiteral(R"(Broadcast to 255\.255\.255\.255:7001, interface index 0, as routed: )");

    QTest::newRow("two links, --interface")
        << pc << wifi << ethernet << QStringList{"--interface", "wl0"} << QByteArray() << true
        << pinned + QStringLiteral(R"(--interface: .*\bwl0\b)");
    QTest::newRow("two links, NetworkManager names the WiFi adapter")
        << pc << wifi << ethernet << QStringList() << QByteArray(R"({"networkManager": {"devices": [
               {"interface": "wl0", "type": "wifi", "state": 100,
                "accessPoint": {"ssid": "garden", "frequency": 2437, "rsnFlags": 392}},
               {"interface": "en0", "type": "ethernet", "state": 100}]}})")
        << true << pinned + QStringLiteral(R"(.*\bwl0\b.*\ben0\b)");
    // Without a WiFi adapter known the limited broadcast follows the default route: the fault
    // that pinning cures, shown to be caught by this fixture.
    QTest::newRow("two links, no NetworkManager")
        << pc << wifi << ethernet << QStringList() << QByteArray() << false << asRouted;
    QTest::newRow("one link") << namespaceNamed("ONE_LINK_PC") << namespaceNamed("ONE_LINK_WIFI")
                              << QString() << QStringList() << QByteArray() << true << asRouted;
}

void TestTwoLinks::provision()
{
    QFETCH(QString, pc);
    QFETCH(QString, wifi);
    QFETCH(QString, ethernet);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, networkManager);
    QFETCH(bool, answered);
    QFETCH(QString, logged);

    // On the wrapper's private bus, which the tool takes for the system bus.
    std::unique_ptr<Helper> mock;
    if (!networkManager.isEmpty()) {
        mock = std::make_unique<Helper>(QString(), python,
                                        QStringList{mockScript, QString::fromUtf8(networkManager)});
        QVERIFY2(mock->isReady(), "the mock NetworkManager did not start");
    }
    Counter onWifi(wifi);
    QVERIFY(onWifi.isReady());
    std::unique_ptr<Counter> onEthernet;
    qint64 ethernetPacketsBefore = 0;
    if (!ethernet.isEmpty()) {
        onEthernet = std::make_unique<Counter>(ethernet);
        QVERIFY(onEthernet->isReady());
        ethernetPacketsBefore = receivedPackets(ethernet);
    }
    Helper simulator(wifi, simulatorPath,
                     {"--bssid", "a1:b2:c3:d4:e5:f6", "--ip", "192.168.50.2", "--timeout", "60"});
    QVERIFY(simulator.isReady());

    // Long enough for the simulator to decode several times over, short enough to fail fast.
    const QString timeout = answered ? QStringLiteral("30") : QStringLiteral("4");
    QProcess tool;
    tool.start(QStringLiteral("ip"),
               QStringList{"netns", "exec", pc, toolPath, "provision", "--ssid", "garden",
                           "--timeout", timeout, "--verbose"}
                   + options);
    QVERIFY(tool.waitForStarted());
    tool.write("12345678\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(processTimeoutMs));
    const QByteArray log = tool.readAllStandardError();

    // What was sent has reached the counters by now; give the links a moment all the same.
    QTest::qWait(200);
    const int wifiCount = onWifi.finish();
    const int ethernetCount = onEthernet ? onEthernet->finish() : 0;
    const qint64 ethernetPackets =
        onEthernet ? receivedPackets(ethernet) - ethernetPacketsBefore : 0;
    const QString ethernetSaw = onEthernet
                                    ? QStringLiteral("the Ethernet link %1 (%2 packets in all)")
                                          .arg(ethernetCount)
                                          .arg(ethernetPackets)
                                    : QStringLiteral("no Ethernet link");
    qInfo("%s: the WiFi link carried %d datagrams to port 7001, %s; tool exit %d",
          QTest::currentDataTag(), wifiCount, qPrintable(ethernetSaw), tool.exitCode());

    QVERIFY2(QRegularExpression(logged).match(QString::fromUtf8(log)).hasMatch(), log.constData());
    if (answered) {
        QVERIFY2(tool.exitCode() == 0, log.constData());
        QCOMPARE(tool.readAllStandardOutput().trimmed(),
                 QByteArray("bssid=a1:b2:c3:d4:e5:f6, ip=192.168.50.2"));
        // The event loop of an earlier wait may already have seen it end.
        QVERIFY(simulator.process().state() == QProcess::NotRunning
                || simulator.process().waitForFinished(processTimeoutMs));
        QCOMPARE(simulator.process().exitCode(), 0);
        QCOMPARE(simulator.process().readAllStandardOutput().trimmed(),
                 "decoded ssid=" + QByteArray("garden").toHex()
                     + " password=" + QByteArray("12345678").toHex() + " bssid=00:00:00:00:00:00");
        QVERIFY(wifiCount > 0);
        QCOMPARE(ethernetCount, 0);
        // Not a frame of any kind: the broadcast did not leave there by some other port.
        QCOMPARE(ethernetPackets, qint64{0});
    } else {
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(log.contains("no controller answered"), log.constData());
        QCOMPARE(wifiCount, 0);
        QVERIFY(ethernetCount > 0);
    }
}

void TestTwoLinks::unknownAdapterIsRefused()
{
    QProcess tool;
    tool.start(toolPath,
               {"provision", "--ssid", "garden", "--interface", QStringLiteral("wl9\x1b[2J")});
    QVERIFY(tool.waitForStarted());
    tool.write("12345678\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(processTimeoutMs));
    QCOMPARE(tool.exitCode(), 2);
    QCOMPARE(tool.readAllStandardError(),
             QByteArray("wifi-enroll: no adapter named \"wl9\\x1B[2J\"\n"));
    QCOMPARE(tool.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestTwoLinks)
#include "tst_two_links.moc"
