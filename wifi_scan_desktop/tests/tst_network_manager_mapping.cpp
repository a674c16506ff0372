// What the NetworkManager scanner makes of access point properties, without a bus. The flag
// values are written out as NetworkManager's headers define them, not taken from the code.
#include <QDBusError>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "native/linux/network_manager_mapping.h"

using namespace wifi_scan_desktop;

// Feeds hand-made access point properties through the mapping functions and compares what comes
// out, from security flags, modes and strengths up to grouped networks, their JSON and the
// messages for D-Bus errors. Nearly every test is a pair: a _data function lists the rows, and the
// function of the same name fetches one row, calls one mapping function and compares. Grouping
// results are flattened to short texts by describe(), so that a failing row can be read. The
// metatypes let the mapping's own types be used in data columns.
Q_DECLARE_METATYPE(wifi_scan_desktop::AccessPoint)
Q_DECLARE_METATYPE(wifi_scan_desktop::Network)
Q_DECLARE_METATYPE(wifi_scan_desktop::SavedProfile)

namespace {

// NM80211ApSecurityFlags, as NetworkManager's headers define them.
constexpr uint pairWep104 = 0x2;
constexpr uint pairTkip = 0x4;
constexpr uint pairCcmp = 0x8;
constexpr uint groupTkip = 0x40;
constexpr uint groupCcmp = 0x80;
constexpr uint psk = 0x100;
constexpr uint ieee8021x = 0x200;
constexpr uint sae = 0x400;
constexpr uint owe = 0x800;
constexpr uint oweTransition = 0x1000;
constexpr uint suiteB192 = 0x2000;

constexpr uint privacy = 0x1; // NM80211ApFlags
constexpr uint adhoc = 1; // NM80211Mode
constexpr uint infrastructure = 2;

// Only the RSN flags can be chosen: the WPA flags stay 0, and the privacy flag is set exactly when
// RSN flags are given. Leaving them out therefore makes an open network.
AccessPoint accessPoint(const QString& path, const QByteArray& ssid, uint strength,
                        uint rsnFlags = 0, uint mode = infrastructure)
{
    return AccessPoint{path, ssid, strength, rsnFlags ? privacy : 0u, 0, rsnFlags, mode};
}

// "ssid mode auth strength count connected", enough to tell the groups apart.
QString describe(const Network& network)
{
    // The SSID is shown in hex because it is raw bytes: two names that decode to the same text
    // still differ here, and no byte can be mistaken for a placeholder by the later arg() calls.
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(QString::fromLatin1(network.ssid.toHex()))
        .arg(network.mode)
        .arg(network.security.authAlgorithm)
        .arg(network.bestStrength)
        .arg(network.accessPoints)
        .arg(network.connected ? QStringLiteral("connected") : QStringLiteral("-"));
}

// Malformed JSON yields an empty object without an error, which json() guards against before it
// compares.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestNetworkManagerMapping : public QObject
{
    Q_OBJECT

private slots:
    void security_data();
    void security();
    void networkType_data();
    void networkType();
    void rssi_data();
    void rssi();
    void grouping_data();
    void grouping();
    void json_data();
    void json();
    void answerIsCompactInNetworkOrder();
    void unreachable_data();
    void unreachable();
};

void TestNetworkManagerMapping::security_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<uint>("wpa");
    QTest::addColumn<uint>("rsn");
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<bool>("enabled");

    const uint ccmp = pairCcmp | groupCcmp;
    const uint tkip = pairTkip | groupTkip;
    QTest::newRow("open") << 0u << 0u << 0u << "802.11-Open"
                          << "None" << false;
    // WEP has no flag of its own at this level: privacy with neither WPA nor RSN flags is all that
    // shows it. Authentication still reads as open, yet security counts as enabled.
    QTest::newRow("WEP: privacy without WPA or RSN") << privacy << 0u << 0u << "802.11-Open"
                                                     << "WEP" << true;
    QTest::newRow("WPA-PSK, TKIP") << privacy << (psk | tkip) << 0u << "WPA-PSK"
                                   << "TKIP" << true;
    QTest::newRow("WPA-PSK, CCMP") << privacy << (psk | pairCcmp) << 0u << "WPA-PSK"
                                   << "CCMP" << true;
    QTest::newRow("plain WPA (802.1X)") << privacy << (ieee8021x | tkip) << 0u << "WPA"
                                        << "TKIP" << true;
    // Without any cipher flag the fallback depends on the generation: TKIP for WPA here, CCMP for
    // RSN further down.
    QTest::newRow("WPA without ciphers: TKIP") << privacy << psk << 0u << "WPA-PSK"
                                               << "TKIP" << true;
    // With no pairwise cipher, the group cipher decides, and it wins over the TKIP fallback.
    QTest::newRow("WPA, group CCMP only") << privacy << (psk | groupCcmp) << 0u << "WPA-PSK"
                                          << "CCMP" << true;
    QTest::newRow("WPA2-PSK") << privacy << 0u << (psk | ccmp) << "RSNA-PSK"
                              << "CCMP" << true;
    // The two flag sets disagree on both algorithm and cipher; taking either value from the WPA
    // set would give WPA-PSK or TKIP.
    QTest::newRow("WPA and WPA2: RSN decides")
        << privacy << (psk | tkip) << (psk | ccmp) << "RSNA-PSK"
        << "CCMP" << true;
    QTest::newRow("802.1X") << privacy << 0u << (ieee8021x | ccmp) << "RSNA"
                            << "CCMP" << true;
    // Several key managements may be offered at once, so their order of precedence matters: 802.1X
    // comes before PSK.
    QTest::newRow("802.1X over PSK") << privacy << 0u << (ieee8021x | psk | ccmp) << "RSNA"
                                     << "CCMP" << true;
    QTest::newRow("802.1X, TKIP") << privacy << 0u << (ieee8021x | tkip) << "RSNA"
                                  << "TKIP" << true;
    QTest::newRow("WPA3-SAE") << privacy << 0u << (sae | ccmp) << "WPA3-SAE"
                              << "CCMP" << true;
    // PSK wins over SAE, so WPA3-SAE is reported only for networks that do not offer PSK as well.
    QTest::newRow("WPA2/WPA3 transition: PSK") << privacy << 0u << (psk | sae | ccmp) << "RSNA-PSK"
                                               << "CCMP" << true;
    QTest::newRow("OWE") << privacy << 0u << (owe | ccmp) << "OWE"
                         << "CCMP" << true;
    // The access point does not set the privacy flag in this mode, so enabled cannot be derived
    // from that flag alone.
    QTest::newRow("OWE transition mode") << 0u << 0u << (oweTransition | ccmp) << "OWE"
                                         << "CCMP" << true;
    // The cipher follows from the key management: GCMP-256 is expected although the flags name
    // CCMP.
    QTest::newRow("Suite-B-192") << privacy << 0u << (suiteB192 | pairCcmp) << "WPA3-Enterprise-192"
                                 << "GCMP-256" << true;
    // Suite B must be tested before 802.1X, or this row would come out as RSNA with CCMP.
    QTest::newRow("Suite-B-192 over 802.1X")
        << privacy << 0u << (suiteB192 | ieee8021x | ccmp) << "WPA3-Enterprise-192"
        << "GCMP-256" << true;
    // RSN flags that carry only ciphers still count as RSN and get the same name as 802.1X.
    QTest::newRow("RSN without key management") << privacy << 0u << ccmp << "RSNA"
                                                << "CCMP" << true;
    QTest::newRow("RSN without ciphers: CCMP") << privacy << 0u << psk << "RSNA-PSK"
                                               << "CCMP" << true;
    // A pairwise cipher is preferred to a group cipher even when the group one is stronger.
    QTest::newRow("RSN, TKIP pairwise before group CCMP")
        << privacy << 0u << (psk | pairTkip | groupCcmp) << "RSNA-PSK"
        << "TKIP" << true;
    // Among the pairwise ciphers CCMP goes first, whatever the group cipher is.
    QTest::newRow("RSN, CCMP before TKIP") << privacy << 0u << (psk | pairCcmp | tkip) << "RSNA-PSK"
                                           << "CCMP" << true;
    // A pairwise WEP flag also comes before the group CCMP, so the group flags are looked at only
    // when no known pairwise cipher is set.
    QTest::newRow("RSN, WEP-104 pairwise")
        << privacy << 0u << (psk | pairWep104 | groupCcmp) << "RSNA-PSK"
        << "WEP" << true;
    QTest::newRow("RSN, group TKIP only") << privacy << 0u << (psk | groupTkip) << "RSNA-PSK"
                                          << "TKIP" << true;
}

void TestNetworkManagerMapping::security()
{
    QFETCH(uint, flags);
    QFETCH(uint, wpa);
    QFETCH(uint, rsn);
    QFETCH(QString, auth);
    QFETCH(QString, cipher);
    QFETCH(bool, enabled);

    // Path, SSID, strength and mode are the same for every row, so only the three flag words can
    // change the outcome.
    const Security security =
        securityOf(AccessPoint{QStringLiteral("/ap"), "net", 50, flags, wpa, rsn, infrastructure});
    QCOMPARE(security.authAlgorithm, auth);
    QCOMPARE(security.cipherAlgorithm, cipher);
    QCOMPARE(security.enabled, enabled);
}

void TestNetworkManagerMapping::networkType_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("type");

    QTest::newRow("unknown") << 0u << "Any";
    QTest::newRow("ad-hoc") << 1u << "Independent";
    QTest::newRow("infrastructure") << 2u << "Infrastructure";
    // Modes 2 and 3 share one name, while 0 and the mesh mode 4 both end as "Any".
    QTest::newRow("access point") << 3u << "Infrastructure";
    QTest::newRow("mesh") << 4u << "Any";
}

void TestNetworkManagerMapping::networkType()
{
    QFETCH(uint, mode);
    QFETCH(QString, type);
    QCOMPARE(bssNetworkType(mode), type);
}

void TestNetworkManagerMapping::rssi_data()
{
    QTest::addColumn<uint>("strength");
    QTest::addColumn<int>("rssi");

    // The expected values lie on a line from -90 at strength 0 to -20 at 100, which is 0.7 per
    // step. Strength 30 gives -90 + 21 = -69, and 81 gives -90 + 56.7 = -33.3, expected as -33.
    QTest::newRow("none") << 0u << -90;
    QTest::newRow("weakest step rounds up") << 1u << -89;
    QTest::newRow("30") << 30u << -69;
    QTest::newRow("half") << 50u << -55;
    QTest::newRow("81") << 81u << -33;
    QTest::newRow("full") << 100u << -20;
    QTest::newRow("above full") << 255u << -20;
    // The largest 32-bit value: multiplying it before limiting it to 100 could overflow, so the
    // limit has to come first.
    QTest::newRow("largest value") << 4294967295u << -20;
}

void TestNetworkManagerMapping::rssi()
{
    QFETCH(uint, strength);
    QFETCH(int, rssi);
    QCOMPARE(estimatedRssi(strength), rssi);
}

void TestNetworkManagerMapping::grouping_data()
{
    QTest::addColumn<QList<AccessPoint>>("accessPoints");
    QTest::addColumn<QString>("activePath");
    QTest::addColumn<QStringList>("networks");

    const uint wpa2 = psk | pairCcmp | groupCcmp;
    // A null text, standing for "no active access point".
    const QString none;
    // SSIDs appear in hex: 61 = "a", 62 = "b".
    QTest::newRow("no access points") << QList<AccessPoint>() << none << QStringList();
    // The active access point /3 is neither the first nor the strongest, so the connected mark
    // must come from any member of the group, while the strength 70 comes from /2.
    QTest::newRow("one SSID: best strength, all counted, connected through any")
        << QList<AccessPoint>{accessPoint("/1", "a", 40, wpa2), accessPoint("/2", "a", 70, wpa2),
                              accessPoint("/3", "a", 55, wpa2)}
        << "/3" << QStringList{"61 2 RSNA-PSK 70 3 connected"};
    // The same SSID with and without RSN flags gives two networks, each with its own strength and
    // count.
    QTest::newRow("security splits")
        << QList<AccessPoint>{accessPoint("/1", "a", 40, wpa2), accessPoint("/2", "a", 70)} << none
        << QStringList{"61 2 RSNA-PSK 40 1 -", "61 2 802.11-Open 70 1 -"};
    QTest::newRow("mode splits") << QList<AccessPoint>{accessPoint("/1", "a", 40),
                                                       accessPoint("/2", "a", 70, 0, adhoc)}
                                 << none
                                 << QStringList{"61 2 802.11-Open 40 1 -",
                                                "61 1 802.11-Open 70 1 -"};
    // The byte e9 is invalid UTF-8 here and decodes to U+FFFD, while ef bf bd is U+FFFD itself.
    // Both names read the same as text, so grouping has to compare the raw bytes.
    QTest::newRow("bytes split what reads the same")
        << QList<AccessPoint>{accessPoint("/1", "Caf\xe9", 40),
                              accessPoint("/2", "Caf\xef\xbf\xbd", 70)}
        << none
        << QStringList{"436166e9 2 802.11-Open 40 1 -", "436166efbfbd 2 802.11-Open 70 1 -"};
    // The third access point joins the first group: "b" keeps its place ahead of "a", its strength
    // rises from 10 to 30 and its count becomes 2.
    QTest::newRow("order of first appearance")
        << QList<AccessPoint>{accessPoint("/1", "b", 10), accessPoint("/2", "a", 20),
                              accessPoint("/3", "b", 30)}
        << none << QStringList{"62 2 802.11-Open 30 2 -", "61 2 802.11-Open 20 1 -"};
    // The limit is already applied in the group, so later steps get a strength of at most 100.
    QTest::newRow("strength above 100 counts as 100")
        << QList<AccessPoint>{accessPoint("/1", "a", 180)} << none
        << QStringList{"61 2 802.11-Open 100 1 -"};
    QTest::newRow("active access point elsewhere")
        << QList<AccessPoint>{accessPoint("/1", "a", 40), accessPoint("/2", "b", 50)} << "/2"
        << QStringList{"61 2 802.11-Open 40 1 -", "62 2 802.11-Open 50 1 connected"};
    // Both paths are empty, so a plain comparison would call this network connected; an empty
    // active path has to be ruled out first.
    QTest::newRow("no active access point matches no empty path")
        << QList<AccessPoint>{accessPoint("", "a", 40)} << none
        << QStringList{"61 2 802.11-Open 40 1 -"};
}

void TestNetworkManagerMapping::grouping()
{
    QFETCH(QList<AccessPoint>, accessPoints);
    QFETCH(QString, activePath);
    QFETCH(QStringList, networks);

    QStringList seen;
    for (const Network& network : groupNetworks(accessPoints, activePath))
        seen.append(describe(network));
    // Comparing whole lists also checks the order of the networks and that there are no extra
    // ones.
    QCOMPARE(seen, networks);
}

void TestNetworkManagerMapping::json_data()
{
    QTest::addColumn<Network>("network");
    QTest::addColumn<QList<SavedProfile>>("profiles");
    QTest::addColumn<QJsonObject>("json");

    const Security wpa2{QStringLiteral("RSNA-PSK"), QStringLiteral("CCMP"), true};
    const Security open{QStringLiteral("802.11-Open"), QStringLiteral("None"), false};
    // Two profiles share the SSID "Home" to show that the first one wins. The last has an empty
    // SSID, which a hidden network must not match.
    const QList<SavedProfile> profiles{{"Other", QStringLiteral("Other Profile")},
                                       {"Home", QStringLiteral("Home Profile")},
                                       {"Home", QStringLiteral("Second Home Profile")},
                                       {"", QStringLiteral("Hidden Profile")}};

    // Flags adds 1 for connected and 2 for a saved profile, so both together give "3"; the
    // following rows cover 2, 1 and 0. Numbers are written as JSON texts.
    QTest::newRow("connected, with the first matching profile")
        << Network{"Home", 2, wpa2, 81, 2, true} << profiles
        << object(R"({"ProfileName": "Home Profile", "SSID": "Home",
                      "BSSNetworkType": "Infrastructure", "NumberOfBSSID": "2",
                      "Connectable": "Yes", "SignalQuality": "81", "RSSI": "-33",
                      "SecurityEnabled": "Yes", "AuthAlgorithm": "RSNA-PSK",
                      "DefaultCipherAlgorithm": "CCMP", "Flags": "3"})");
    // Strength 0 is still a value: quality and RSSI are written as "0" and "-90", not left out.
    QTest::newRow("profile, not connected")
        << Network{"Home", 2, wpa2, 0, 1, false} << profiles
        << object(R"({"ProfileName": "Home Profile", "SSID": "Home",
                      "BSSNetworkType": "Infrastructure", "NumberOfBSSID": "1",
                      "Connectable": "Yes", "SignalQuality": "0", "RSSI": "-90",
                      "SecurityEnabled": "Yes", "AuthAlgorithm": "RSNA-PSK",
                      "DefaultCipherAlgorithm": "CCMP", "Flags": "2"})");
    // Without a matching profile the ProfileName key is absent rather than empty.
    QTest::newRow("connected, open, no profile")
        << Network{"Cafe", 1, open, 100, 1, true} << profiles
        << object(R"({"SSID": "Cafe", "BSSNetworkType": "Independent", "NumberOfBSSID": "1",
                      "Connectable": "Yes", "SignalQuality": "100", "RSSI": "-20",
                      "SecurityEnabled": "No", "AuthAlgorithm": "802.11-Open",
                      "DefaultCipherAlgorithm": "None", "Flags": "1"})");
    // An empty SSID says only that the name is hidden, so it identifies no network and the profile
    // saved with an empty SSID must not be attached.
    QTest::newRow("hidden: no profile even for a saved empty SSID")
        << Network{"", 0, open, 30, 1, false} << profiles
        << object(R"({"SSID": "", "BSSNetworkType": "Any", "NumberOfBSSID": "1",
                      "Connectable": "Yes", "SignalQuality": "30", "RSSI": "-69",
                      "SecurityEnabled": "No", "AuthAlgorithm": "802.11-Open",
                      "DefaultCipherAlgorithm": "None", "Flags": "0"})");
    // The look-alike profile comes first and would win if decoded texts were compared. The SSID is
    // decoded only for the output, where the invalid byte becomes U+FFFD. Strength 55 gives -90 +
    // 38.5 = -51.5, expected as -51.
    QTest::newRow("invalid UTF-8, profile matched by bytes")
        << Network{"Caf\xe9", 2, open, 55, 1, false}
        << QList<SavedProfile>{{"Caf\xef\xbf\xbd", QStringLiteral("Look-alike")},
                               {"Caf\xe9", QStringLiteral("Latin-1 Cafe")}}
        << object(R"({"ProfileName": "Latin-1 Cafe", "SSID": "Caf\ufffd",
                      "BSSNetworkType": "Infrastructure", "NumberOfBSSID": "1",
                      "Connectable": "Yes", "SignalQuality": "55", "RSSI": "-51",
                      "SecurityEnabled": "No", "AuthAlgorithm": "802.11-Open",
                      "DefaultCipherAlgorithm": "None", "Flags": "2"})");
}

void TestNetworkManagerMapping::json()
{
    QFETCH(Network, network);
    QFETCH(QList<SavedProfile>, profiles);
    QFETCH(QJsonObject, json);

    // Catches a typing error in a row's JSON, which object() would otherwise turn into an empty
    // expectation.
    QVERIFY(!json.isEmpty());
    // Objects are compared by key and value whatever the key order, so a surplus ProfileName fails
    // just as a missing one does.
    QCOMPARE(networkJson(network, profiles), json);
}

void TestNetworkManagerMapping::answerIsCompactInNetworkOrder()
{
    const Security open{QStringLiteral("802.11-Open"), QStringLiteral("None"), false};
    // No networks still give a valid JSON array, not an empty text.
    QCOMPARE(answerText({}, {}), QStringLiteral("[]"));
    // "b" is given before "a", and the weaker before the stronger, so sorting by name or by
    // falling strength would show up as a wrong order.
    const QString answer =
        answerText({Network{"b", 2, open, 10, 1, false}, Network{"a", 2, open, 20, 1, false}}, {});
    // None of the values contains a space, so a space or line break could only come from indented
    // output.
    QVERIFY2(!answer.contains(u' ') && !answer.contains(u'\n'), qPrintable(answer));
    QVERIFY2(answer.indexOf(u"\"SSID\":\"b\"") < answer.indexOf(u"\"SSID\":\"a\""),
             qPrintable(answer));
}

void TestNetworkManagerMapping::unreachable_data()
{
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<QString>("message");

    const QString notRunning =
        QStringLiteral("NetworkManager is not running, so the wireless networks cannot be listed. "
                       "Start the NetworkManager service and scan again.");
    const QString noAnswer =
        QStringLiteral("NetworkManager did not answer. Scan again in a moment.");
    // Both names mean that nobody owns the service on the bus, so they share one text, and the
    // error's own message is not shown.
    QTest::newRow("name has no owner") << "org.freedesktop.DBus.Error.NameHasNoOwner" << notRunning;
    QTest::newRow("service unknown") << "org.freedesktop.DBus.Error.ServiceUnknown" << notRunning;
    // Here the message of the error is appended: "detail" is what unreachable() puts into every
    // error it makes.
    QTest::newRow("access denied") << "org.freedesktop.DBus.Error.AccessDenied"
                                   << "The system refused access to NetworkManager: detail";
    // Three different names stand for a missing answer; each has to be recognised, or it would
    // fall through to the general text of the last row.
    QTest::newRow("no reply") << "org.freedesktop.DBus.Error.NoReply" << noAnswer;
    QTest::newRow("time-out") << "org.freedesktop.DBus.Error.Timeout" << noAnswer;
    QTest::newRow("timed out") << "org.freedesktop.DBus.Error.TimedOut" << noAnswer;
    QTest::newRow("anything else") << "org.freedesktop.NetworkManager.PermissionDenied"
                                   << "NetworkManager could not list its network devices: detail";
}

void TestNetworkManagerMapping::unreachable()
{
    QFETCH(QString, errorName);
    QFETCH(QString, message);

    // Going through an error message lets the QDBusError carry any name, including those for which
    // Qt has no error type of its own.
    const QDBusError error(QDBusMessage::createError(errorName, QStringLiteral("detail")));
    QCOMPARE(unreachableMessage(error), message);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestNetworkManagerMapping)
#include "tst_network_manager_mapping.moc"
