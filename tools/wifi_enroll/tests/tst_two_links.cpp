// Which link `wifi-enroll provision` broadcasts on when the PC has a WiFi and an Ethernet link
// and the default route is on the Ethernet one, or a full-tunnel VPN beside its WiFi link: the
// namespaces of two_links_namespaces.sh, the controller simulator on the WiFi side, a datagram
// counter on each side, and a real tun device that counts what enters the VPN.
#include "ready_process.h"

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
const QString tunScript = QStringLiteral(FULL_TUNNEL_VPN);
constexpr int processTimeoutMs = 60'000;

QString namespaceNamed(const char* variable)
{
    return qEnvironmentVariable(variable);
}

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
    ReadyProcess m_helper;
};

// What entered the VPN's tun device: our datagrams and packets of any kind; -1 each when it
// could not be read.
struct TunCount
{
    int ours = -1;
    int packets = -1;
};

class Tunnel
{
public:
    explicit Tunnel(const QString& netns) : m_helper(netns, python, {tunScript}) {}
    bool isReady() const { return m_helper.isReady(); }
    TunCount finish()
    {
        QProcess& process = m_helper.process();
        process.closeWriteChannel();
        if (!process.waitForFinished(10'000))
            return {};
        const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
        if (words.size() != 4 || words[0] != "count" || words[2] != "packets")
            return {};
        return {words[1].toInt(), words[3].toInt()};
    }

private:
    ReadyProcess m_helper;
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
    for (const char* variable :
         {"TWO_LINKS_PC", "TWO_LINKS_WIFI", "TWO_LINKS_ETHERNET", "ONE_LINK_PC", "ONE_LINK_WIFI",
          "VPN_PC", "VPN_WIFI", "DBUS_SYSTEM_BUS_ADDRESS"}) {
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
    QTest::addColumn<bool>("vpn"); // a full-tunnel VPN in the PC's namespace
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("networkManager");
    QTest::addColumn<bool>("answered"); // else refused before anything is sent
    // A pattern of what the tool logs: the debug line that names the choice, or the refusal.
    // The reasons' wording is the choosing module's; only the adapters they name are checked.
    QTest::addColumn<QString>("logged");

    const QString pc = namespaceNamed("TWO_LINKS_PC");
    const QString wifi = namespaceNamed("TWO_LINKS_WIFI");
    const QString ethernet = namespaceNamed("TWO_LINKS_ETHERNET");
    // Set up before any test function runs, so its index is known here (wl0 was made first in
    // every PC namespace, so it has the same index in each).
    const int wl0 = QNetworkInterface::interfaceIndexFromName(QStringLiteral("wl0"));
    const QString pinned =
        QStringLiteral(R"(Broadcast to 255\.255\.255\.255:7001, through interface index %1: )")
            .arg(wl0);
    const QByteArray wl0IsWifi = R"({"networkManager": {"devices": [
               {"interface": "wl0", "type": "wifi", "state": 100,
                "accessPoint": {"ssid": "garden", "frequency": 2437, "rsnFlags": 392}},
               {"interface": "en0", "type": "ethernet", "state": 100}]}})";

    QTest::newRow("two links, --interface")
        << pc << wifi << ethernet << false << QStringList{"--interface", "wl0"} << QByteArray()
        << true << pinned + QStringLiteral(R"(--interface: .*\bwl0\b)");
    QTest::newRow("two links, NetworkManager names the WiFi adapter")
        << pc << wifi << ethernet << false << QStringList() << wl0IsWifi << true
        << pinned + QStringLiteral(R"(.*\bwl0\b)");
    // Without a WiFi adapter known, two adapters could carry it: nothing is sent, rather than
    // following the default route to the Ethernet link.
    QTest::newRow("two links, no NetworkManager")
        << pc << wifi << ethernet << false << QStringList() << QByteArray() << false
        << QStringLiteral(R"(could leave through wl0 or en0.*--interface)");
    QTest::newRow("one link") << namespaceNamed("ONE_LINK_PC") << namespaceNamed("ONE_LINK_WIFI")
                              << QString() << false << QStringList() << QByteArray() << true
                              << pinned + QStringLiteral(R"(.*\bwl0\b)");
    // The tun device carries 0/1 and 128/1, and so 255.255.255.255: the broadcast must still
    // leave through wl0, never into the tunnel.
    QTest::newRow("full-tunnel VPN, no NetworkManager")
        << namespaceNamed("VPN_PC") << namespaceNamed("VPN_WIFI") << QString() << true
        << QStringList() << QByteArray() << true << pinned + QStringLiteral(R"(.*\bwl0\b)");
    QTest::newRow("full-tunnel VPN, named by hand")
        << namespaceNamed("VPN_PC") << namespaceNamed("VPN_WIFI") << QString() << true
        << QStringList{"--interface", "vpn0"} << QByteArray() << false
        << QStringLiteral(R"(vpn0 is a VPN, not an adapter of your home network)");
    QTest::newRow("full-tunnel VPN, NetworkManager names the WiFi adapter")
        << namespaceNamed("VPN_PC") << namespaceNamed("VPN_WIFI") << QString() << true
        << QStringList() << wl0IsWifi << true << pinned + QStringLiteral(R"(.*\bwl0\b)");
}

void TestTwoLinks::provision()
{
    QFETCH(QString, pc);
    QFETCH(QString, wifi);
    QFETCH(QString, ethernet);
    QFETCH(bool, vpn);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, networkManager);
    QFETCH(bool, answered);
    QFETCH(QString, logged);

    // On the wrapper's private bus, which the tool takes for the system bus.
    std::unique_ptr<ReadyProcess> mock;
    if (!networkManager.isEmpty()) {
        mock = std::make_unique<ReadyProcess>(
            QString(), python, QStringList{mockScript, QString::fromUtf8(networkManager)});
        QVERIFY2(mock->isReady(), "the mock NetworkManager did not start");
    }
    std::unique_ptr<Tunnel> tunnel;
    if (vpn) {
        tunnel = std::make_unique<Tunnel>(pc);
        QVERIFY2(tunnel->isReady(), "the tun device did not come up");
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
    std::unique_ptr<ReadyProcess> simulator;
    if (answered) {
        simulator = std::make_unique<ReadyProcess>(
            wifi, simulatorPath,
            QStringList{"--bssid", "a1:b2:c3:d4:e5:f6", "--ip", "192.168.50.2", "--timeout", "60"});
        QVERIFY(simulator->isReady());
    }

    QProcess tool;
    tool.start(QStringLiteral("ip"), QStringList{"netns", "exec", pc, toolPath, "provision",
                                                 "--ssid", "garden", "--timeout", "30", "--verbose"}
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
    const TunCount tunCount = tunnel ? tunnel->finish() : TunCount{0, 0};
    const QString ethernetSaw = onEthernet
                                    ? QStringLiteral("the Ethernet link %1 (%2 packets in all)")
                                          .arg(ethernetCount)
                                          .arg(ethernetPackets)
                                    : QStringLiteral("no Ethernet link");
    const QString tunSaw = tunnel ? QStringLiteral(", the tun %1 (%2 packets in all)")
                                        .arg(tunCount.ours)
                                        .arg(tunCount.packets)
                                  : QString();
    qInfo("%s: the WiFi link carried %d datagrams to port 7001, %s%s; tool exit %d",
          QTest::currentDataTag(), wifiCount, qPrintable(ethernetSaw), qPrintable(tunSaw),
          tool.exitCode());

    QVERIFY2(QRegularExpression(logged).match(QString::fromUtf8(log)).hasMatch(), log.constData());
    QCOMPARE(ethernetCount, 0);
    // Not a frame of any kind: the broadcast did not leave there by some other port.
    QCOMPARE(ethernetPackets, qint64{0});
    QCOMPARE(tunCount.ours, 0);
    QCOMPARE(tunCount.packets, 0);
    if (answered) {
        QVERIFY2(tool.exitCode() == 0, log.constData());
        QCOMPARE(tool.readAllStandardOutput().trimmed(),
                 QByteArray("bssid=a1:b2:c3:d4:e5:f6, ip=192.168.50.2"));
        // The event loop of an earlier wait may already have seen it end.
        QVERIFY(simulator->process().state() == QProcess::NotRunning
                || simulator->process().waitForFinished(processTimeoutMs));
        QCOMPARE(simulator->process().exitCode(), 0);
        QCOMPARE(simulator->process().readAllStandardOutput().trimmed(),
                 "decoded ssid=" + QByteArray("garden").toHex()
                     + " password=" + QByteArray("12345678").toHex() + " bssid=00:00:00:00:00:00");
        QVERIFY(wifiCount > 0);
    } else {
        QCOMPARE(tool.exitCode(), 2);
        QCOMPARE(wifiCount, 0);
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
