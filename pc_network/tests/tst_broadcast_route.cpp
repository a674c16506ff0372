// The way out for the setup broadcast: the directed broadcast of the WiFi adapter's primary
// subnet, and the choice of the adapter at the start from the kernel's view.
#include "broadcast_route.h"
#include "lan_route.h"

#include <QtTest>

using namespace pc_network;

namespace {

Ipv4Interface ipv4(const char* address, int prefixLength)
{
    return {QHostAddress(QString::fromLatin1(address)).toIPv4Address(), prefixLength};
}

Adapter adapter_(const QString& name, int index, std::vector<Ipv4Interface> addresses)
{
    Adapter adapter;
    adapter.name = name;
    adapter.displayName = name;
    adapter.index = index;
    adapter.ipv4 = std::move(addresses);
    return adapter;
}

// The adapters of the decision table, as the kernel lists them.
Adapter kernelAdapter(const QString& name)
{
    struct Known
    {
        const char* name;
        int index;
        LinkType link;
        const char* address;
        int prefix;
    };
    static const Known known[] = {
        {"lo", 1, LinkType::loopback, "127.0.0.1", 8},
        {"eth0", 2, LinkType::wired, "10.0.0.5", 8},
        {"wlan0", 3, LinkType::wifi, "192.168.1.20", 24},
        {"eth1", 4, LinkType::wired, "172.16.0.9", 16},
        {"vpn0", 5, LinkType::vpn, "10.8.0.2", 24},
        {"wlan9", 9, LinkType::wifi, "192.168.7.7", 32},
    };
    const QString bare = name.endsWith(QLatin1String("-down")) ? name.chopped(5) : name;
    for (const Known& each : known) {
        if (bare == QLatin1String(each.name)) {
            Adapter adapter = adapter_(bare, each.index, {ipv4(each.address, each.prefix)});
            adapter.link = each.link;
            adapter.up = bare == name;
            return adapter;
        }
    }
    qFatal("unknown adapter in the table");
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

        Adapter wifi = adapter_("wlan0", 3, {ipv4(address.toLatin1().constData(), prefix)});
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
        // The socket is held to the adapter too, when there is a directed broadcast to send.
        QCOMPARE(route.interfaceIndex, expected.isEmpty() ? 0 : 3);
    }

    void noAddressNoDirectedBroadcast() { QVERIFY(!directedBroadcast(adapter_("wlan0", 3, {}))); }

    // Which adapter is WiFi comes from the snapshot (as NetworkManager or the WLAN API names
    // it); the route and the adapters from the kernel at the start. Expected: "pin NAME" (the
    // datagrams are held to that adapter), "unpinned" (255.255.255.255 as the system routes
    // it), or the refusal's sentence.
    void decidesAtStartFromTheKernel_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("wifi"); // connected WiFi adapter named by the snapshot
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<QString>("route"); // the kernel's adapter for 255.255.255.255
        QTest::addColumn<QString>("expected");

        const int index = int(PinMethod::interfaceIndex);
        const int directed = int(PinMethod::directedBroadcast);
        const QStringList home{"lo", "eth0", "wlan0", "vpn0"};
        for (const int method : {index, directed}) {
            const QString suffix = method == index ? ", index" : ", directed";
            QTest::newRow(qPrintable("wifi known, carrying it" + suffix))
                << method << "wlan0" << home << "wlan0"
                << "pin wlan0";
            QTest::newRow(qPrintable("wifi known, ethernet carries it" + suffix))
                << method << "wlan0" << home << "eth0"
                << "pin wlan0";
            QTest::newRow(qPrintable("wifi known, a VPN carries it" + suffix))
                << method << "wlan0" << home << "vpn0"
                << "pin wlan0";
            QTest::newRow(
                qPrintable("wifi unknown, one physical adapter, a VPN carries it" + suffix))
                << method << "" << QStringList{"lo", "eth0", "vpn0"} << "vpn0"
                << "pin eth0";
            QTest::newRow(qPrintable("wifi unknown, the kernel's radio among two" + suffix))
                << method << "" << home << "vpn0"
                << "pin wlan0";
            QTest::newRow(qPrintable("wifi unknown, the other adapter is down" + suffix))
                << method << "" << QStringList{"eth0-down", "eth1", "vpn0"} << "eth0"
                << "pin eth1";
            QTest::newRow(qPrintable("wifi unknown, a VPN only" + suffix))
                << method << "" << QStringList{"lo", "vpn0"} << "vpn0"
                << "The setup signal would leave through \u2068vpn0\u2069, a VPN, not through "
                   "WiFi. Disconnect \u2068vpn0\u2069 and try again.";
            QTest::newRow(qPrintable("wifi unknown, several physical adapters" + suffix))
                << method << "" << QStringList{"lo", "eth0", "eth1", "vpn0"} << "eth0"
                << "The setup signal could leave through \u2068eth0\u2069 or \u2068eth1\u2069, "
                   "and this PC cannot tell which one is your WiFi. Disconnect the others and "
                   "try again.";
            QTest::newRow(qPrintable("nothing up, no route" + suffix))
                << method << "" << QStringList{"lo", "eth0-down"} << ""
                << "This PC has no network connection that can carry the setup signal. Connect "
                   "this PC to your WiFi network and try again.";
        }
        // A /32 has no directed broadcast: Windows cannot hold the broadcast to that adapter.
        QTest::newRow("wifi unpinnable, a VPN carries it")
            << directed << "wlan9" << QStringList{"lo", "wlan9", "vpn0"} << "vpn0"
            << "The setup signal would leave through \u2068vpn0\u2069, a VPN, not through WiFi. "
               "Disconnect \u2068vpn0\u2069 and try again.";
        QTest::newRow("wifi unpinnable, ethernet carries it")
            << directed << "wlan9" << QStringList{"lo", "wlan9", "eth0"} << "eth0"
            << "The setup signal would leave through \u2068eth0\u2069, not through WiFi. "
               "Disconnect \u2068eth0\u2069 and try again.";
        QTest::newRow("wifi unpinnable, carrying it itself")
            << directed << "wlan9" << QStringList{"lo", "wlan9", "vpn0"} << "wlan9"
            << "unpinned";
        QTest::newRow("wifi unpinnable, no route")
            << directed << "wlan9" << QStringList{"lo", "wlan9"} << ""
            << "This PC has no network connection that can carry the setup signal. Connect "
               "this PC to your WiFi network and try again.";
        // NetworkManager names a device that the kernel does not list: no index to hold it to.
        QTest::newRow("wifi not among the kernel's links, a VPN carries it")
            << index << "wlan7" << QStringList{"lo", "vpn0"} << "vpn0"
            << "The setup signal would leave through \u2068vpn0\u2069, a VPN, not through WiFi. "
               "Disconnect \u2068vpn0\u2069 and try again.";
    }
    void decidesAtStartFromTheKernel()
    {
        QFETCH(int, method);
        QFETCH(QString, wifi);
        QFETCH(QStringList, adapters);
        QFETCH(QString, route);
        QFETCH(QString, expected);

        NetworkSnapshot snapshot;
        snapshot.read = true;
        if (!wifi.isEmpty()) {
            Adapter named =
                wifi == QLatin1String("wlan7") ? adapter_("wlan7", 0, {}) : kernelAdapter(wifi);
            // NetworkManager's snapshot is older than the kernel's view: its addresses may be
            // gone, so the decision must take the kernel's.
            named.ipv4.clear();
            named.link = LinkType::unknown;
            snapshot.wifi = WifiLink{named, true, "Home", 2437, false};
        }
        KernelView kernel;
        for (const QString& name : adapters)
            kernel.adapters.push_back(kernelAdapter(name));
        if (!route.isEmpty())
            kernel.routeAdapter = kernelAdapter(route);

        const BroadcastDecision decision =
            decideBroadcastRoute(snapshot, kernel, static_cast<PinMethod>(method));
        QCOMPARE(decision.route.has_value(), !decision.refusal.has_value());
        if (decision.refusal) {
            QCOMPARE(decision.refusal->sentence(NameStyle::isolated), expected);
            QVERIFY(!decision.refusal->sentence(NameStyle::plain).contains(QChar(0x2068)));
            return;
        }
        const BroadcastRoute& chosen = *decision.route;
        QVERIFY(!chosen.reason.isEmpty());
        if (expected == QLatin1String("unpinned")) {
            QVERIFY(!chosen.pinned());
            // Never unpinned through an adapter judged wrong: only when the kernel's own route
            // is the adapter that was chosen.
            QVERIFY(kernel.routeAdapter && carriesLan(kernel.routeAdapter->link));
            return;
        }
        QVERIFY2(expected.startsWith(QLatin1String("pin ")), qPrintable(expected));
        const Adapter pinned = kernelAdapter(expected.mid(4));
        QVERIFY(chosen.pinned());
        QCOMPARE(chosen.interfaceIndex, pinned.index);
        if (static_cast<PinMethod>(method) == PinMethod::directedBroadcast)
            QCOMPARE(chosen.destination, *directedBroadcast(pinned));
        else
            QCOMPARE(chosen.destination, BroadcastRoute::limitedBroadcast());
    }

    // A name that holds a placeholder is text, not a placeholder.
    void reasonKeepsTheIndexBesidePercentNames()
    {
        Adapter odd = adapter_("wl%1an", 7, {ipv4("192.168.1.2", 24)});
        const BroadcastRoute route = routeThroughAdapter(odd, PinMethod::interfaceIndex);
        QCOMPARE(route.reason,
                 QStringLiteral("255.255.255.255 through interface wl%1an (index 7)"));
    }
};

QTEST_GUILESS_MAIN(TestBroadcastRoute)
#include "tst_broadcast_route.moc"
