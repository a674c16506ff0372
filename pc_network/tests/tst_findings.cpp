// The findings a snapshot of the PC's network yields, and the causes of a long wait.
#include "findings.h"

#include <QtTest>

using namespace pc_network;

namespace {

using Kinds = QList<int>;

Adapter wifiAdapter()
{
    return Adapter{QStringLiteral("wlan0"),
                   QStringLiteral("wlan0"),
                   3,
                   {{0xC0A80114u, 24}}}; // 192.168.1.20/24
}

// All well: on 2.4 GHz, WPA2, the WiFi adapter carries the broadcast, no VPN, private, open.
NetworkSnapshot allWell()
{
    NetworkSnapshot snapshot;
    snapshot.read = true;
    snapshot.wifi = WifiLink{wifiAdapter(), true, "Home", 2437, false};
    snapshot.limitedBroadcastAdapter = wifiAdapter();
    snapshot.profile = NetworkProfile::privateNetwork;
    snapshot.firewall = FirewallVerdict::open;
    return snapshot;
}

Kinds kindsOf(const std::vector<Finding>& findings)
{
    Kinds kinds;
    for (const Finding& each : findings)
        kinds.append(int(each.kind));
    return kinds;
}

} // namespace

Q_DECLARE_METATYPE(pc_network::NetworkSnapshot)

class TestFindings : public QObject
{
    Q_OBJECT
private slots:
    void findingsOfEachSnapshot_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<Kinds>("expected");

        QTest::newRow("all well") << allWell() << Kinds{};
        QTest::newRow("not read: nothing claimed") << NetworkSnapshot{} << Kinds{};

        NetworkSnapshot s = allWell();
        s.wifi->frequencyMHz = 5180;
        QTest::newRow("5 GHz") << s << Kinds{int(FindingKind::band5GHz)};
        s.wifi->frequencyMHz = 5955;
        QTest::newRow("6 GHz") << s << Kinds{int(FindingKind::band6GHz)};

        s = allWell();
        s.wifi->wpa3Only = true;
        QTest::newRow("WPA3 only") << s << Kinds{int(FindingKind::wpa3Only)};

        s = allWell();
        s.limitedBroadcastAdapter = Adapter{"eth0", "eth0", 2, {{0x0A000005u, 8}}};
        QTest::newRow("Ethernet carries the broadcast")
            << s << Kinds{int(FindingKind::otherAdapter)};
        s.wifi->adapter.index = 0;
        QTest::newRow("WiFi device not among the kernel's links") << s << Kinds{};

        s = allWell();
        s.vpns = {QStringLiteral("Office")};
        QTest::newRow("VPN up") << s << Kinds{int(FindingKind::vpnUp)};

        s = allWell();
        s.profile = NetworkProfile::publicNetwork;
        s.firewall = FirewallVerdict::unknown;
        QTest::newRow("Public profile") << s << Kinds{int(FindingKind::publicProfile)};
        s.firewall = FirewallVerdict::open;
        QTest::newRow("Public profile, rule admits the port") << s << Kinds{};

        s = allWell();
        s.firewall = FirewallVerdict::closed;
        QTest::newRow("port closed") << s << Kinds{int(FindingKind::portClosed)};
        s.firewall = FirewallVerdict::mayBlock;
        QTest::newRow("firewall rules unreadable")
            << s << Kinds{int(FindingKind::firewallMayBlock)};

        s = allWell();
        s.wifi->connected = false;
        s.wifi->frequencyMHz = 0;
        QTest::newRow("not connected") << s << Kinds{int(FindingKind::wifiNotConnected)};

        s = allWell();
        s.wifi.reset();
        QTest::newRow("no WiFi adapter") << s << Kinds{int(FindingKind::noWifiAdapter)};
        s.wifiKnown = false;
        s.limitedBroadcastAdapter = Adapter{"eth0", "eth0", 2, {{0x0A000005u, 8}}};
        QTest::newRow("WiFi could not be asked: nothing said of it") << s << Kinds{};

        s = allWell();
        s.wifi->frequencyMHz = 5500;
        s.vpns = {QStringLiteral("wg0")};
        s.profile = NetworkProfile::publicNetwork;
        s.firewall = FirewallVerdict::closed;
        QTest::newRow("several, in order")
            << s
            << Kinds{int(FindingKind::band5GHz), int(FindingKind::vpnUp),
                     int(FindingKind::publicProfile), int(FindingKind::portClosed)};
    }
    void findingsOfEachSnapshot()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(Kinds, expected);

        const std::vector<Finding> findings = findingsFor(snapshot);
        QCOMPARE(kindsOf(findings), expected);
        for (const Finding& each : findings) {
            QVERIFY(!each.sentence.isEmpty());
            QVERIFY(!each.action.isEmpty());
        }
        // The notice leaves out only what may not be true.
        Kinds notices = expected;
        notices.removeAll(int(FindingKind::firewallMayBlock));
        QCOMPARE(kindsOf(noticeFindings(snapshot)), notices);
    }

    void otherNetworkWarning_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("warned");

        QTest::newRow("same network") << allWell() << QByteArray("Home") << false;
        QTest::newRow("another network") << allWell() << QByteArray("Guest") << true;
        QTest::newRow("differs in case") << allWell() << QByteArray("home") << true;
        NetworkSnapshot latin1 = allWell();
        latin1.wifi->ssid = QByteArray("G\xe4rten");
        QTest::newRow("not UTF-8, as the list decodes it")
            << latin1 << QString::fromUtf8(QByteArray("G\xe4rten")).toUtf8() << false;
        NetworkSnapshot s = allWell();
        s.wifi->connected = false;
        QTest::newRow("PC not connected") << s << QByteArray("Guest") << false;
        QTest::newRow("not read") << NetworkSnapshot{} << QByteArray("Guest") << false;
    }
    void otherNetworkWarning()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, warned);
        QCOMPARE(pc_network::otherNetworkWarning(snapshot, chosen).has_value(), warned);
    }

    void waitCausesPutThisPcFirst()
    {
        NetworkSnapshot s = allWell();
        s.wifi->frequencyMHz = 5180;
        s.firewall = FirewallVerdict::mayBlock;
        const QStringList causes = waitCauses(s);
        QVERIFY(causes.at(0).contains(QStringLiteral("5 GHz")));
        QVERIFY(causes.at(1).contains(QStringLiteral("may block")));
        // The general 5 GHz cause is not repeated once this PC's band is known.
        QCOMPARE(causes.filter(QStringLiteral("GHz")).size(), 1);
        QVERIFY(causes.last().contains(QStringLiteral("too far")));

        const QStringList general = waitCauses(allWell());
        QCOMPARE(general.size(), 4);
        QVERIFY(general.at(0).contains(QStringLiteral("2.4 GHz")));
        QVERIFY(general.at(2).contains(QStringLiteral("Setup Mode")));
    }
};

QTEST_GUILESS_MAIN(TestFindings)
#include "tst_findings.moc"
