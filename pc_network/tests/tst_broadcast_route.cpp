// The way out for the setup broadcast: the directed broadcast of the WiFi adapter's primary
// subnet, and when the broadcast is pinned at all.
#include "broadcast_route.h"

#include <QtTest>

using namespace pc_network;

namespace {

Ipv4Interface ipv4(const char* address, int prefixLength)
{
    return {QHostAddress(QString::fromLatin1(address)).toIPv4Address(), prefixLength};
}

Adapter adapter(const QString& name, int index, std::vector<Ipv4Interface> addresses)
{
    return Adapter{name, name, index, std::move(addresses)};
}

NetworkSnapshot twoLinks(int broadcastIndex)
{
    NetworkSnapshot snapshot;
    snapshot.read = true;
    snapshot.wifi =
        WifiLink{adapter("wlan0", 3, {ipv4("192.168.1.20", 24)}), true, "Home", 2437, false};
    snapshot.limitedBroadcastAdapter = broadcastIndex == 3
                                           ? snapshot.wifi->adapter
                                           : adapter("eth0", broadcastIndex, {ipv4("10.0.0.5", 8)});
    return snapshot;
}

} // namespace

class TestBroadcastRoute : public QObject
{
    Q_OBJECT
private slots:
    void directedBroadcastOfPrimarySubnet_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected"); // empty: none

        QTest::newRow("/24") << "192.168.1.20" << 24 << ""
                             << "192.168.1.255";
        QTest::newRow("/16") << "172.16.4.9" << 16 << ""
                             << "172.16.255.255";
        QTest::newRow("/30") << "10.1.1.5" << 30 << ""
                             << "10.1.1.7";
        QTest::newRow("/22") << "192.168.5.1" << 22 << ""
                             << "192.168.7.255";
        QTest::newRow("two addresses: the primary only") << "192.168.1.20" << 24 << "10.9.0.1/16"
                                                         << "192.168.1.255";
        QTest::newRow("/31 falls back") << "10.0.0.0" << 31 << ""
                                        << "";
        QTest::newRow("/32 falls back") << "10.0.0.7" << 32 << ""
                                        << "";
    }
    void directedBroadcastOfPrimarySubnet()
    {
        QFETCH(QString, address);
        QFETCH(int, prefix);
        QFETCH(QString, second);
        QFETCH(QString, expected);

        Adapter wifi = adapter("wlan0", 3, {ipv4(address.toLatin1().constData(), prefix)});
        if (!second.isEmpty()) {
            const QStringList parts = second.split(QLatin1Char('/'));
            wifi.ipv4.push_back(ipv4(parts[0].toLatin1().constData(), parts[1].toInt()));
        }
        const auto directed = directedBroadcast(wifi);
        QCOMPARE(directed ? directed->toString() : QString(), expected);

        // With that method, a pinned route goes there, or falls back to 255.255.255.255.
        const BroadcastRoute route = routeThroughAdapter(wifi, PinMethod::directedBroadcast);
        QCOMPARE(route.destination.toString(),
                 expected.isEmpty() ? QStringLiteral("255.255.255.255") : expected);
        QCOMPARE(route.interfaceIndex, 0);
    }

    void noAddressNoDirectedBroadcast() { QVERIFY(!directedBroadcast(adapter("wlan0", 3, {}))); }

    void pinnedOnlyWhenAnotherAdapterCarriesIt_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("broadcastIndex");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("interfaceIndex");

        const int index = int(PinMethod::interfaceIndex);
        const int directed = int(PinMethod::directedBroadcast);
        QTest::newRow("wifi carries it, index") << index << 3 << "255.255.255.255" << 0;
        QTest::newRow("wifi carries it, directed") << directed << 3 << "255.255.255.255" << 0;
        QTest::newRow("ethernet carries it, index") << index << 2 << "255.255.255.255" << 3;
        QTest::newRow("ethernet carries it, directed") << directed << 2 << "192.168.1.255" << 0;
    }
    void pinnedOnlyWhenAnotherAdapterCarriesIt()
    {
        QFETCH(int, method);
        QFETCH(int, broadcastIndex);
        QFETCH(QString, destination);
        QFETCH(int, interfaceIndex);

        const BroadcastRoute route =
            chooseBroadcastRoute(twoLinks(broadcastIndex), static_cast<PinMethod>(method));
        QCOMPARE(route.destination.toString(), destination);
        QCOMPARE(route.interfaceIndex, interfaceIndex);
        QCOMPARE(route.pinned(), broadcastIndex != 3);
        QVERIFY(!route.reason.isEmpty());
        if (route.pinned())
            QVERIFY2(route.reason.contains(QStringLiteral("eth0")), qPrintable(route.reason));
    }

    void pinnedWhenNoRouteCarriesIt()
    {
        NetworkSnapshot snapshot = twoLinks(2);
        snapshot.limitedBroadcastAdapter.reset();
        const BroadcastRoute route = chooseBroadcastRoute(snapshot, PinMethod::interfaceIndex);
        QCOMPARE(route.interfaceIndex, 3);
        QCOMPARE(chooseBroadcastRoute(snapshot, PinMethod::directedBroadcast).destination,
                 QHostAddress(QStringLiteral("192.168.1.255")));
    }

    void notPinnedWithoutConnectedWifi()
    {
        NetworkSnapshot snapshot = twoLinks(2);
        snapshot.wifi->connected = false;
        QVERIFY(!chooseBroadcastRoute(snapshot, PinMethod::interfaceIndex).pinned());
        snapshot.wifi.reset();
        QVERIFY(!chooseBroadcastRoute(snapshot, PinMethod::directedBroadcast).pinned());
        QVERIFY(!chooseBroadcastRoute(NetworkSnapshot{}, PinMethod::interfaceIndex).pinned());
    }
};

QTEST_GUILESS_MAIN(TestBroadcastRoute)
#include "tst_broadcast_route.moc"
