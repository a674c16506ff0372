// The Linux scanner against a mock NetworkManager on a private bus (run through
// run_with_private_bus.sh, which makes that bus the system bus of this process).
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "mock_network_manager_process.h"
#include "native/linux/network_manager_scanner.h"
#include "wifi_scan_desktop.h"
#include "wifi_scan_desktop_platform_interface.h"

using namespace wifi_scan_desktop;
using namespace std::chrono_literals;

namespace {

QString dataPath(const QString& name)
{
    return QStringLiteral(WIFI_SCAN_TEST_DATA "/") + name;
}

// Text that does not parse, or whose top level is not an array, gives an empty array and no error.
QJsonArray jsonArrayFrom(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).array();
}

QJsonArray fixture(const QString& name)
{
    QFile file(dataPath(name));
    // qFatal ends the whole process. QFAIL cannot stand here, since it returns without a value and
    // this function must return one.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return jsonArrayFrom(file.readAll());
}

// Both texts go in through a single arg() call, so a "%2" inside the first one, as an SSID may
// hold, is not taken for a place marker.
QString describeDifference(const QJsonArray& actual, const QJsonArray& expected)
{
    return QStringLiteral("got\n%1\nexpected\n%2")
        .arg(QString::fromUtf8(QJsonDocument(actual).toJson()),
             QString::fromUtf8(QJsonDocument(expected).toJson()));
}

} // namespace

class TestNetworkManagerScanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each test function and each data row, so that a client test starts from the
    // default channel instance.
    void cleanup() { WifiScanDesktopPlatform::setInstance(nullptr); }

    void answers_data();
    void answers();
    void noNetworkManager();
    void noSystemBus();
    void clientListsTheMockNetworks();
    void clientFailsWithoutNetworkManager();
};

void TestNetworkManagerScanner::initTestCase()
{
    // Without this variable D-Bus falls back to the machine's own system bus, and the tests would
    // meet whatever NetworkManager runs there.
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        QFAIL("run this test through run_with_private_bus.sh");
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void TestNetworkManagerScanner::answers_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("scan");
    QTest::addColumn<int>("scanTimeoutMs");
    // A fixture name; an empty one stands for an empty list, and answers() then reads no file.
    QTest::addColumn<QString>("expected");

    // A finishing scan is waited for by its signal; the bound only keeps a broken run short.
    QTest::newRow("scan finishes: new access points are in, grouped, with profile")
        << "nm_networks.json"
        << "finishes" << 30000 << "nm_networks_after_scan.json";
    QTest::newRow("scan refused: the known networks")
        << "nm_networks.json"
        << "refused" << 30000 << "nm_networks_cached.json";
    // Here the bound itself ends the wait: after 300 ms without a signal the scanner answers with
    // what is known, the same list as for a refused scan.
    QTest::newRow("scan never reports: the known networks after the time-out")
        << "nm_networks.json"
        << "silent" << 300 << "nm_networks_cached.json";
    QTest::newRow("no wireless device") << "nm_no_wifi.json"
                                        << "finishes" << 30000 << "";
}

void TestNetworkManagerScanner::answers()
{
    QFETCH(QString, scenario);
    QFETCH(QString, scan);
    QFETCH(int, scanTimeoutMs);
    QFETCH(QString, expected);

    zel_testing::MockNetworkManager mock;
    const QString problem = mock.start({dataPath(scenario), scan});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    NetworkManagerScanner::Options options;
    options.scanTimeout = std::chrono::milliseconds(scanTimeoutMs);
    const QString answer = NetworkManagerScanner(QDBusConnection::systemBus(), options).scan();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    // A broken answer has to fail before the comparison: array() of an unparsed document or of an
    // object is empty too, and would pass for the right answer in the row without a wireless
    // device.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isArray());
    const QJsonArray wanted = expected.isEmpty() ? QJsonArray() : fixture(expected);
    QVERIFY2(document.array() == wanted, qPrintable(describeDifference(document.array(), wanted)));
}

void TestNetworkManagerScanner::noNetworkManager()
{
    try {
        // No mock is started, so the bus works but has no NetworkManager on it. That must be an
        // error, not an empty list.
        NetworkManagerScanner(QDBusConnection::systemBus()).scan();
        QFAIL("a scan without NetworkManager succeeded");
    } catch (const NativeScanError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(u"NetworkManager is not running"),
                 error.what());
    }
}

void TestNetworkManagerScanner::noSystemBus()
{
    // connectToBus() does not throw for a bad address; it returns a connection that is not
    // connected, which the scanner has to notice.
    const QDBusConnection absent = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/zel-test-bus"), QStringLiteral("absent"));
    try {
        NetworkManagerScanner(absent).scan();
        QFAIL("a scan without a bus succeeded");
    } catch (const NativeScanError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(u"The system D-Bus is not available"),
                 error.what());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("absent"));
}

void TestNetworkManagerScanner::clientListsTheMockNetworks()
{
    zel_testing::MockNetworkManager mock;
    const QString problem =
        mock.start({dataPath(QStringLiteral("nm_networks.json")), QStringLiteral("finishes")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The process-wide instance, its channel and the scanner registered for Linux.
    const auto future = WifiScanDesktop().getAvailableNetworks();
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
    const std::optional<QList<WifiInfo>> networks = future.result();
    QVERIFY(networks);
    QStringList seen;
    for (const WifiInfo& info : *networks)
        seen.append(
            QStringLiteral("%1 %2").arg(info.ssid.value_or(u"-"_qs)).arg(*info.signalQuality));
    // "HomeNet" stays twice, so an equal name alone does not merge networks. " 30" is an SSID that
    // is present but empty; an absent one would read "- 30". U+FFFD replaces what could not be
    // decoded in the name. The outer parentheses keep the macro from splitting the list at its
    // commas.
    QCOMPARE(seen, (QStringList{u"HomeNet 90"_qs, u" 30"_qs, u"Caf\uFFFD 55"_qs, u"OldRouter 20"_qs,
                                u"HomeNet 10"_qs, u"Printer-Direct 60"_qs, u"Neighbour 35"_qs}));
    QCOMPARE(networks->first().profileName, std::optional<QString>(u"Home Profile"_qs));
}

void TestNetworkManagerScanner::clientFailsWithoutNetworkManager()
{
    const auto future = WifiScanDesktop().getAvailableNetworks();
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
    try {
        // result() rethrows the failure. NativeScanError from the scanner arrives here as
        // ChannelException, and message() is compared because what() puts the class and code in
        // front.
        future.result();
        QFAIL("a scan without NetworkManager succeeded");
    } catch (const ChannelException& error) {
        QVERIFY2(error.message().startsWith(u"NetworkManager is not running"), error.what());
    }
}

QTEST_GUILESS_MAIN(TestNetworkManagerScanner)
#include "tst_network_manager_scanner.moc"
