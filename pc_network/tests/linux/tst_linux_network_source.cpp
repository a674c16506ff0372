// The Linux snapshot source against a mock NetworkManager and a mock firewalld on a private bus,
// inside a network namespace of its own (run through run_in_namespace_with_bus.sh): there the
// only link is lo, 127.0.0.1/8, with the default route, so the adapters are known beforehand.
#include "native/linux/linux_network_source.h"

#include "mock_pc_network_process.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QtTest>

using namespace pc_network;
using namespace std::chrono_literals;

// Feeds JSON scenarios to mock services, lets LinuxNetworkSource read the resulting system bus,
// and compares the whole NetworkSnapshot with one built by hand. A row of snapshot_data pairs the
// scenario text from json or connectedWith with an expectation from onLoopback, and snapshot runs
// once per row; withoutBus covers a dead bus connection and needs no mock. The expectations hold
// only where lo is the sole interface, so initTestCase checks the surroundings before any row
// runs. Declaring the metatype lets a NetworkSnapshot travel as a column of the test table.
Q_DECLARE_METATYPE(pc_network::NetworkSnapshot)

namespace {

Ipv4Interface ipv4(const char* address, int prefixLength)
{
    return {QHostAddress(QString::fromLatin1(address)).toIPv4Address(), prefixLength};
}

// Must match what the source reads for lo field by field, as rows compare whole snapshots. Index 1
// is what the kernel gives lo in a fresh namespace.
Adapter loopback()
{
    Adapter lo{u"lo"_qs, u"lo"_qs, 1, {ipv4("127.0.0.1", 8)}};
    lo.link = LinkType::loopback;
    lo.up = true;
    return lo;
}

// A scenario's JSON from a compact, readable form (single quotes for double ones).
QByteArray json(const char* text)
{
    // Each single quote is replaced, so a scenario cannot hold an apostrophe inside a string
    // value.
    QByteArray scenario(text);
    scenario.replace('\'', '"');
    QJsonParseError error{};
    QJsonDocument::fromJson(scenario, &error);
    // A typing error in a row ends the whole test program here, rather than reaching the mock and
    // showing up as a puzzling mismatch. The parsed document is dropped; only the checked bytes
    // are passed on.
    if (error.error != QJsonParseError::NoError)
        qFatal("scenario is no JSON: %s", text);
    return scenario;
}

// The snapshot of a namespace whose only WiFi adapter is lo, connected as `link` says.
NetworkSnapshot onLoopback(std::optional<WifiLink> link, FirewallVerdict firewall,
                           std::vector<QString> vpns = {})
{
    // wifiKnown is left at its default, so an empty `link` means "known to have no WiFi adapter".
    // Rows that expect WiFi to be unknown must set wifiKnown to false themselves.
    NetworkSnapshot snapshot;
    snapshot.wifi = std::move(link);
    // Stays lo even when the WiFi adapter is absent or another one, because it follows the
    // namespace's default route and not the scenario.
    snapshot.limitedBroadcastAdapter = loopback();
    snapshot.vpns = std::move(vpns);
    snapshot.firewall = firewall;
    snapshot.read = true;
    return snapshot;
}

WifiLink linkOnLoopback(bool connected, const QByteArray& ssid, int frequency, bool wpa3Only)
{
    return WifiLink{loopback(), connected, ssid, frequency, wpa3Only};
}

// Serves the failure messages only; the comparison itself uses the snapshot's operator==. A field
// added to the snapshot should be added here too, or two differing snapshots could print alike.
QString describe(const NetworkSnapshot& snapshot)
{
    const auto adapter = [](const Adapter& each) {
        QStringList addresses;
        for (const Ipv4Interface& address : each.ipv4)
            addresses.append(QStringLiteral("%1/%2")
                                 .arg(QHostAddress(address.address).toString())
                                 .arg(address.prefixLength));
        return QStringLiteral("%1 (%2, #%3, %4)")
            .arg(each.name, each.displayName)
            .arg(each.index)
            .arg(addresses.join(u' '));
    };
    QString text =
        QStringLiteral("read %1, wifiKnown %2, ").arg(snapshot.read).arg(snapshot.wifiKnown);
    if (snapshot.wifi) {
        // The SSID is printed as hex because it may hold arbitrary bytes, including zero or
        // unprintable ones: "Home" shows as 486f6d65.
        text += QStringLiteral("wifi %1 connected %2 ssid %3 %4 MHz wpa3Only %5, ")
                    .arg(adapter(snapshot.wifi->adapter))
                    .arg(snapshot.wifi->connected)
                    .arg(QString::fromLatin1(snapshot.wifi->ssid.toHex()))
                    .arg(snapshot.wifi->frequencyMHz)
                    .arg(snapshot.wifi->wpa3Only);
    } else {
        text += QStringLiteral("no wifi, ");
    }
    text += QStringLiteral("broadcast through %1, ")
                .arg(snapshot.limitedBroadcastAdapter ? adapter(*snapshot.limitedBroadcastAdapter)
                                                      : u"-"_qs);
    QStringList vpns(snapshot.vpns.begin(), snapshot.vpns.end());
    // The verdict appears as its enumerator's number, so look up the order in FirewallVerdict when
    // reading a failure.
    text +=
        QStringLiteral("vpns [%1], firewall %2").arg(vpns.join(u", ")).arg(int(snapshot.firewall));
    return text;
}

// lo as the connected WiFi adapter on a 2.4 GHz WPA2 network, with the firewall of `firewalld`.
QByteArray connectedWith(const char* firewalld)
{
    // `firewalld` must be a complete object in the single-quoted form, braces included, since it
    // is pasted in as the value. The joined bytes are a temporary that lives until json returns,
    // which makes handing over constData valid.
    return json(
        (QByteArray("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'wifi', "
                    "'accessPoint': {'ssid': 'Home', 'frequency': 2437, 'rsnFlags': 392}}]}, "
                    "'firewalld': ")
         + firewalld + "}")
            .constData());
}

} // namespace

// QtTest finds the private slots through the meta-object: initTestCase runs first, and
// snapshot_data supplies the rows for the slot of the same name without the suffix.
class TestLinuxNetworkSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void snapshot_data();
    void snapshot();
    void withoutBus();
};

void TestLinuxNetworkSource::initTestCase()
{
    // Without this variable systemBus() would connect to the machine's real bus, and the rows
    // would meet its real services. A failure in initTestCase keeps the other test functions from
    // running.
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        QFAIL("run this test through run_in_namespace_with_bus.sh");
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // The size is tested first, so constFirst is not reached on an empty list.
    if (interfaces.size() != 1 || interfaces.constFirst().name() != u"lo")
        QFAIL("run this test in a fresh network namespace (run_in_namespace_with_bus.sh)");
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void TestLinuxNetworkSource::snapshot_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<NetworkSnapshot>("expected");

    // NM80211ApSecurityFlags: 0x100 PSK, 0x200 802.1X, 0x400 SAE; 0x88 CCMP pairwise and group.
    constexpr bool plain = false;
    // 392 is 0x188, that is PSK (0x100) plus CCMP (0x88). The scenario has no firewalld, and the
    // verdict is then mayBlock, here and in the other rows without one.
    QTest::newRow("2.4 GHz, WPA2, connected")
        << json("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'wifi', "
                "'accessPoint': {'ssid': 'Home', 'frequency': 2437, 'rsnFlags': 392}}]}}")
        << onLoopback(linkOnLoopback(true, "Home", 2437, plain), FirewallVerdict::mayBlock);
    // The SSID contains a zero byte, so a reader that treated it as a C string would cut it after
    // the first byte and fail this row.
    QTest::newRow("5 GHz, any SSID bytes")
        << json("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'wifi', "
                "'accessPoint': {'ssidHex': 'ff00e2808e0a', 'frequency': 5180, "
                "'rsnFlags': 392}}]}}")
        << onLoopback(linkOnLoopback(true, QByteArray::fromHex("ff00e2808e0a"), 5180, plain),
                      FirewallVerdict::mayBlock);
    // 1160 is 0x488: SAE (0x400) plus CCMP (0x88), with no PSK bit, so wpa3Only is expected to be
    // true.
    QTest::newRow("WPA3 only: SAE alone")
        << json("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'wifi', "
                "'accessPoint': {'ssid': 'New', 'frequency': 2412, 'rsnFlags': 1160}}]}}")
        << onLoopback(linkOnLoopback(true, "New", 2412, true), FirewallVerdict::mayBlock);
    // 1416 is 0x588: both SAE (0x400) and PSK (0x100) are set, so a WPA2 device can still join and
    // wpa3Only is false.
    QTest::newRow("WPA2/WPA3 transition: PSK and SAE")
        << json("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'wifi', "
                "'accessPoint': {'ssid': 'Mixed', 'frequency': 2412, 'rsnFlags': 1416}}]}}")
        << onLoopback(linkOnLoopback(true, "Mixed", 2412, plain), FirewallVerdict::mayBlock);
    // The RSN flags equal those of the SAE-alone row; only the 0x100 bit in wpaFlags (324 is
    // 0x144) changes the result. Both flag sets therefore have to be looked at.
    QTest::newRow("SAE in RSN, PSK in the WPA flags only: not WPA3 only")
        << json("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'wifi', "
                "'accessPoint': {'ssid': 'Old', 'frequency': 2412, 'wpaFlags': 324, "
                "'rsnFlags': 1160}}]}}")
        << onLoopback(linkOnLoopback(true, "Old", 2412, plain), FirewallVerdict::mayBlock);
    // The adapter is still reported, with connected false, an empty SSID and frequency 0, which
    // differs from the nullopt expected when there is no WiFi adapter.
    QTest::newRow("not connected")
        << json("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'wifi', "
                "'state': 30}]}}")
        << onLoopback(linkOnLoopback(false, {}, 0, plain), FirewallVerdict::mayBlock);
    QTest::newRow("two WiFi adapters: the connected one, though listed second")
        << json("{'networkManager': {'devices': [{'interface': 'wlx0', 'type': 'wifi', "
                "'state': 30}, {'interface': 'lo', 'type': 'wifi', "
                "'accessPoint': {'ssid': 'Home', 'frequency': 2437, 'rsnFlags': 392}}]}}")
        << onLoopback(linkOnLoopback(true, "Home", 2437, plain), FirewallVerdict::mayBlock);
    // NetworkManager names a device the kernel does not have, so the expected adapter has index 0,
    // no addresses, and the default link type and up state.
    QTest::newRow("a WiFi adapter with no link here: its name only")
        << json("{'networkManager': {'devices': [{'interface': 'wlan7', 'type': 'wifi', "
                "'state': 30}]}}")
        << onLoopback(WifiLink{Adapter{u"wlan7"_qs, u"wlan7"_qs, 0, {}}, false, {}, 0, plain},
                      FirewallVerdict::mayBlock);
    QTest::newRow("Ethernet only: no WiFi adapter")
        << json("{'networkManager': {'devices': [{'interface': 'lo', 'type': 'ethernet'}]}}")
        << onLoopback(std::nullopt, FirewallVerdict::mayBlock);
    {
        // Shared by the next two rows: a missing NetworkManager and a silent one must give the
        // same snapshot.
        NetworkSnapshot unknown = onLoopback(std::nullopt, FirewallVerdict::mayBlock);
        unknown.wifiKnown = false;
        QTest::newRow("no NetworkManager: WiFi unknown, not absent") << json("{}") << unknown;
        QTest::newRow("NetworkManager does not answer in time: WiFi unknown")
            << json("{'networkManager': {'hangs': true, 'devices': [{'interface': 'lo', "
                    "'type': 'wifi'}]}}")
            << unknown;
    }
    // Only Office and wg-lab are expected, in listed order: the wireless connection has the wrong
    // type, and Starting is a VPN whose state is not yet the activated one.
    QTest::newRow("VPNs: activated vpn and wireguard connections, by name")
        << json("{'networkManager': {'devices': [], 'activeConnections': ["
                "{'id': 'Office', 'type': 'vpn'}, {'id': 'Home', 'type': '802-11-wireless'}, "
                "{'id': 'wg-lab', 'type': 'wireguard'}, "
                "{'id': 'Starting', 'type': 'vpn', 'state': 1}]}}")
        << onLoopback(std::nullopt, FirewallVerdict::mayBlock, {u"Office"_qs, u"wg-lab"_qs});

    // The WiFi adapter lo is in zone "home"; the default zone "public" lets nothing in.
    const WifiLink home = linkOnLoopback(true, "Home", 2437, plain);
    // The firewalld rows differ from each other in the verdict alone; the WiFi link must come out
    // the same whatever the firewall answers.
    const auto firewall = [&home](FirewallVerdict verdict) { return onLoopback(home, verdict); };
    // The port in question is 18266 over UDP; the 22/tcp entry before it must be passed over
    // without ending the search.
    QTest::newRow("firewalld: the port in the WiFi interface's zone")
        << connectedWith("{'interfaceZones': {'lo': 'home'}, 'zones': {'public': {}, "
                         "'home': {'ports': [['22', 'tcp'], ['18266', 'udp']]}}}")
        << firewall(FirewallVerdict::open);
    // 18266 lies between 18000 and 18999, so the range has to be parsed and not compared as text.
    QTest::newRow("firewalld: a port range that holds it")
        << connectedWith("{'interfaceZones': {'lo': 'home'}, "
                         "'zones': {'home': {'ports': [['18000-18999', 'udp']]}}}")
        << firewall(FirewallVerdict::open);
    // Two near misses: the right number with the wrong protocol, and the right protocol one number
    // too high.
    QTest::newRow("firewalld: the port for TCP only is closed for UDP")
        << connectedWith("{'interfaceZones': {'lo': 'home'}, "
                         "'zones': {'home': {'ports': [['18266', 'tcp'], ['18267', 'udp']]}}}")
        << firewall(FirewallVerdict::closed);
    // The zone lists no port itself, and its first service does not carry the port, so the
    // services must be looked up one after another.
    QTest::newRow("firewalld: a service of the zone carries the port")
        << connectedWith("{'interfaceZones': {'lo': 'home'}, "
                         "'zones': {'home': {'services': ['ssh', 'zel']}}, "
                         "'services': {'ssh': {'ports': [['22', 'tcp']]}, "
                         "'zel': {'ports': [['18266', 'udp']]}}}")
        << firewall(FirewallVerdict::open);
    QTest::newRow("firewalld: the zone accepts everything")
        << connectedWith("{'interfaceZones': {'lo': 'trusted'}, "
                         "'zones': {'trusted': {'target': 'ACCEPT'}}}")
        << firewall(FirewallVerdict::open);
    // Zone home would open the port but does not apply to lo, so a reader that searched all zones
    // would wrongly answer open.
    QTest::newRow("firewalld: the interface in no zone, the default zone decides")
        << connectedWith("{'defaultZone': 'public', 'zones': {'public': {'services': ['ssh']}, "
                         "'home': {'ports': [['18266', 'udp']]}}, "
                         "'services': {'ssh': {'ports': [['22', 'tcp']]}}}")
        << firewall(FirewallVerdict::closed);
    // The zone has no matching port or service, yet the verdict is not closed: with a rich rule
    // present, the answer stays undecided.
    QTest::newRow("firewalld: a rich rule might open it")
        << connectedWith("{'interfaceZones': {'lo': 'home'}, 'zones': {'home': {'rules': "
                         "['rule family=ipv4 source address=192.168.1.0/24 accept']}}}")
        << firewall(FirewallVerdict::mayBlock);
    // Settings that could not be read are no proof of a closed port, hence mayBlock.
    QTest::newRow("firewalld: zone settings refused")
        << connectedWith("{'interfaceZones': {'lo': 'home'}, "
                         "'zones': {'home': {'refused': true}}}")
        << firewall(FirewallVerdict::mayBlock);
    {
        // Each answer within the call's time-out, 40 of them together far past the read's
        // bound: the services left unread when it passes are not asked, though the last one
        // opens the port, and the WiFi link read before them is kept.
        QStringList services;
        QStringList settings;
        // Makes s0 to s37 with TCP ports 1000 to 1037, none of which opens the UDP port.
        for (int number = 0; number < 38; ++number) {
            services << QStringLiteral("'s%1'").arg(number);
            settings << QStringLiteral("'s%1': {'ports': [['%2', 'tcp']]}")
                            .arg(QString::number(number), QString::number(1000 + number));
        }
        // Replaces the last entry, so that reading all services would give open. The expected
        // mayBlock therefore shows that the reading stopped before s37.
        settings.last() = QStringLiteral("'s37': {'ports': [['18266', 'udp']]}");
        const QByteArray slow = QStringLiteral("{'slowSeconds': 0.25, "
                                               "'interfaceZones': {'lo': 'home'}, "
                                               "'zones': {'home': {'services': [%1]}}, "
                                               "'services': {%2}}")
                                    .arg(services.join(u", "), settings.join(u", "))
                                    .toUtf8();
        // At 0.25 s an answer, 40 answers would take 10 s, while each one alone stays well under
        // the 1 s that snapshot passes to the source.
        QTest::newRow("firewalld: many slow answers, cut at the read's bound")
            << connectedWith(slow.constData()) << firewall(FirewallVerdict::mayBlock);
    }
}

void TestLinuxNetworkSource::snapshot()
{
    QFETCH(QByteArray, scenario);
    QFETCH(NetworkSnapshot, expected);

    pc_network::testing::MockServices mock;
    // The mock must be up before the source reads, and start returns an empty string on success. A
    // new one is made for each row, so no scenario carries over into the next.
    const QString problem = mock.start(scenario);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The short limit of 1 s keeps the row in which NetworkManager hangs from holding up the test.
    const NetworkSnapshot actual = LinuxNetworkSource(QDBusConnection::systemBus(), 1s).read();
    QVERIFY2(
        actual == expected,
        qPrintable(
            QStringLiteral("got\n%1\nexpected\n%2").arg(describe(actual), describe(expected))));
}

void TestLinuxNetworkSource::withoutBus()
{
    // A connection name of its own keeps this broken connection apart from the shared system bus
    // that the other rows use.
    const QString name = QStringLiteral("absent");
    const NetworkSnapshot actual =
        LinuxNetworkSource(QDBusConnection::connectToBus(
                               QStringLiteral("unix:path=/nonexistent/zel-test-bus"), name))
            .read();
    // Removes the named connection from QtDBus's registry, after the temporary source that used it
    // is gone.
    QDBusConnection::disconnectFromBus(name);

    // The kernel still answered: the way out is known, nothing about WiFi is claimed.
    NetworkSnapshot expected = onLoopback(std::nullopt, FirewallVerdict::mayBlock);
    // read stays true in the expectation: a missing bus makes WiFi unknown, but does not make the
    // whole reading fail.
    expected.wifiKnown = false;
    QVERIFY2(actual == expected, qPrintable(describe(actual)));
}

// Runs the tests under a QCoreApplication, so no display is needed in the namespace.
QTEST_GUILESS_MAIN(TestLinuxNetworkSource)
#include "tst_linux_network_source.moc"
