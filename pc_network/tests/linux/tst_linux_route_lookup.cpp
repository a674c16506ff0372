// The kernel's answer for the limited broadcast, in a network namespace of this test's own (run
// through scripts/netns-run) with two veth links: the main table's default route, a policy rule
// that the main table does not show, and no route at all.
#include "native/linux/netlink_route.h"
#include "new_devices.h"
#include "route_lookup.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QtTest>

#include <net/if.h>

using namespace pc_network;

namespace {

constexpr std::uint32_t limitedBroadcast = 0xFFFFFFFFu;

// Runs `ip` with fixed arguments; empty on success, else its complaint.
QString ip(const QString& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments.split(u' '));
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return QStringLiteral("ip %1: %2")
            .arg(arguments, QString::fromLocal8Bit(process.readAll()));
    }
    return {};
}

Ipv4Interface ipv4(const char* address, int prefixLength)
{
    return {QHostAddress(QString::fromLatin1(address)).toIPv4Address(), prefixLength};
}

int indexOf(const char* name)
{
    return int(::if_nametoindex(name));
}

} // namespace

class TestLinuxRouteLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void towardsLimitedBroadcast_data();
    void towardsLimitedBroadcast();
    void adapterByName();
    void linkTypesFromTheKernel();
    void routerOfEachAdapter();
};

void TestLinuxRouteLookup::initTestCase()
{
    // Routes and rules are changed below: never on a machine's own network.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.size() != 1 || interfaces.constFirst().name() != u"lo")
        QFAIL("run this test in a fresh network namespace (scripts/netns-run)");
    // netns-run's default route on lo: each case makes its own.
    const QString problem = ip(QStringLiteral("route del default"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestLinuxRouteLookup::init()
{
    // v0 carries a secondary address (the same subnet as its first) after another subnet's.
    for (const char* command :
         {"link add v0 type veth peer name v0p", "link add v1 type veth peer name v1p",
          "link set v0 up", "link set v0p up", "link set v1 up", "link set v1p up",
          "addr add 10.1.0.5/24 dev v0", "addr add 10.2.0.7/16 dev v0",
          "addr add 10.1.0.9/24 dev v0", "addr add 192.168.7.2/24 dev v1"}) {
        const QString problem = ip(QString::fromLatin1(command));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestLinuxRouteLookup::cleanup()
{
    // Their routes go with the links; the rule stays unless removed.
    ip(QStringLiteral("link del v0"));
    ip(QStringLiteral("link del v1"));
    ip(QStringLiteral("rule del to 255.255.255.255 lookup 100"));
}

void TestLinuxRouteLookup::towardsLimitedBroadcast_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("expected"); // empty: no route

    QTest::newRow("the default route's link")
        << QStringList{u"route add default via 10.1.0.1 dev v0"_qs} << "v0";
    QTest::newRow("a metric that the main table prefers")
        << QStringList{u"route add default via 10.1.0.1 dev v0 metric 600"_qs,
                       u"route add default via 192.168.7.1 dev v1 metric 100"_qs}
        << "v1";
    QTest::newRow("a policy rule sends it elsewhere than the main table says") << QStringList{
        u"route add default via 10.1.0.1 dev v0"_qs, u"route add default dev v1 table 100"_qs,
        u"rule add to 255.255.255.255 lookup 100"_qs} << "v1";
    QTest::newRow("no route") << QStringList{} << "";
}

void TestLinuxRouteLookup::towardsLimitedBroadcast()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, expected);
    for (const QString& command : commands) {
        const QString problem = ip(command);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    const netlink::RouteAnswer answer = netlink::routeTowards(limitedBroadcast);
    const std::optional<Adapter> adapter = adapterTowards(limitedBroadcast);
    if (expected.isEmpty()) {
        QCOMPARE(answer.status, netlink::RouteAnswer::Status::noRoute);
        QVERIFY(!adapter);
        return;
    }
    const int index = indexOf(qPrintable(expected));
    QCOMPARE(answer, (netlink::RouteAnswer{netlink::RouteAnswer::Status::found, index}));
    QVERIFY(adapter);
    QCOMPARE(adapter->name, expected);
    QCOMPARE(adapter->index, index);
    QCOMPARE(adapter, adapterNamed(expected));
}

void TestLinuxRouteLookup::adapterByName()
{
    Adapter v0{u"v0"_qs,
               u"v0"_qs,
               indexOf("v0"),
               {ipv4("10.1.0.5", 24), ipv4("10.2.0.7", 16), ipv4("10.1.0.9", 24)}};
    v0.link = LinkType::wired;
    v0.up = true;
    QCOMPARE(adapterNamed(u"v0"_qs), std::optional<Adapter>(v0));
    QVERIFY(!adapterNamed(u"v9"_qs));
    QVERIFY(!adapterNamed(QString()));
    // Digits are a name here, not an index (lo is index 1).
    QVERIFY(!adapterNamed(u"1"_qs));
}

// What the kernel's link dump says of each kind of link, and the view a start reads: a tun
// device that carries 0/1 and 128/1, as a full-tunnel VPN sets up, takes the limited broadcast.
void TestLinuxRouteLookup::linkTypesFromTheKernel()
{
    for (const char* command :
         {"tuntap add dev t0 mode tun", "link set t0 up", "addr add 10.8.0.2/24 dev t0",
          "route add 0.0.0.0/1 dev t0", "route add 128.0.0.0/1 dev t0", "link set v1 arp off"}) {
        const QString problem = ip(QString::fromLatin1(command));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    const KernelView view = kernelViewTowards(limitedBroadcast);
    ip(QStringLiteral("link del t0"));

    QMap<QString, LinkType> types;
    QMap<QString, bool> up;
    for (const Adapter& adapter : view.adapters) {
        types[adapter.name] = adapter.link;
        up[adapter.name] = adapter.up;
    }
    QCOMPARE(types.value(u"lo"_qs), LinkType::loopback);
    QCOMPARE(types.value(u"v0"_qs), LinkType::wired);
    QCOMPARE(types.value(u"t0"_qs), LinkType::vpn);
    QCOMPARE(types.value(u"v1"_qs), LinkType::noArp);
    QVERIFY(up.value(u"v0"_qs));
    // No program holds the tun device open: no carrier.
    QVERIFY(!up.value(u"t0"_qs));
    QVERIFY(view.routeAdapter);
    QCOMPARE(view.routeAdapter->name, u"t0"_qs);
    QCOMPARE(view.routeAdapter->link, LinkType::vpn);
}

QTEST_GUILESS_MAIN(TestLinuxRouteLookup)
#include "tst_linux_route_lookup.moc"

// Each adapter's own router, whichever the main table prefers; none on a link without one.
void TestLinuxRouteLookup::routerOfEachAdapter()
{
    for (const char* command : {"route add default via 10.1.0.1 dev v0 metric 600",
                                "route add default via 192.168.7.1 dev v1 metric 100"}) {
        const QString problem = ip(QString::fromLatin1(command));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    const auto router = [](const char* name) {
        const std::optional<Adapter> adapter = adapterNamed(QString::fromLatin1(name));
        return adapter ? routerOn(*adapter) : std::nullopt;
    };
    QCOMPARE(router("v0"), std::optional<std::uint32_t>(ipv4("10.1.0.1", 32).address));
    QCOMPARE(router("v1"), std::optional<std::uint32_t>(ipv4("192.168.7.1", 32).address));
    QVERIFY(!router("lo"));
    QVERIFY(!routerOn(Adapter{}));
}
