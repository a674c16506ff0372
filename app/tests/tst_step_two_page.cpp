// The network list: scan, de-duplication, order, and the password dialog of a row.
#include "fake_wifi_scan_desktop_platform.h"
#include "fakes/app_test_fixture.h"
#include "fakes/diagnostics_capture.h"
#include "fakes/guided_setup.h"
#include "views/step_two_page.h"

#include <QtTest>

#include <optional>

using namespace zel;
using wifi_scan_desktop::FakeWifiScanDesktopPlatform;
using wifi_scan_desktop::WifiScanDesktopPlatform;

namespace {

QString network(const QString& ssid, const QString& quality)
{
    return QStringLiteral("{\"SSID\":\"%1\",\"SignalQuality\":\"%2\"}").arg(ssid, quality);
}

} // namespace

class TestStepTwoPage : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_diagnostics;

private slots:
    void init() { m_diagnostics.emplace(); }

    void cleanup()
    {
        m_diagnostics.reset();
        WifiScanDesktopPlatform::setInstance(nullptr);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("failed");

        QTest::newRow("first of each name, strongest first")
            << "[" + network("A", "40") + "," + network("B", "90") + "," + network("A", "95") + ","
                   + network("C", "70") + "]"
            << QStringList{"B", "C", "A"} << false;
        QTest::newRow("empty answer") << "[]" << QStringList{} << false;
        QTest::newRow("letter case counts")
            << "[" + network("home", "10") + "," + network("Home", "20") + "]"
            << QStringList{"Home", "home"} << false;
        QTest::newRow("one empty name, its repeat dropped")
            << "[" + network("", "10") + "," + network("", "90") + "]" << QStringList{""} << false;
        QTest::newRow("a single network without quality")
            << "[{\"SSID\":\"lonely\"}]" << QStringList{"lonely"} << false;
        QTest::newRow("one quality missing among two")
            << "[{\"SSID\":\"a\"}," + network("b", "5") + "]" << QStringList{} << true;
        QTest::newRow("a network without SSID")
            << "[" + network("a", "5") + ",{\"SignalQuality\":\"7\"}]" << QStringList{} << true;
        QTest::newRow("not an array") << "{}" << QStringList{} << true;
    }

    void rows()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, rows);
        QFETCH(bool, failed);
        auto scanner = FakeWifiScanDesktopPlatform::answering(answer);
        WifiScanDesktopPlatform::setInstance(scanner);
        // The list also reads this PC's network; nothing of it is known here.
        services::setNetworkSource(std::make_shared<testing::FakeNetworkSource>());
        const auto forget = qScopeGuard([] { services::setNetworkSource(nullptr); });

        StepTwoPageState state;
        if (failed) {
            QTRY_COMPARE(m_diagnostics->console.size(), 1);
            QVERIFY2(m_diagnostics->console.first().startsWith("Error fetching networks: "),
                     qPrintable(m_diagnostics->console.first()));
        } else {
            QTRY_COMPARE(state.ssids(), rows);
            QCoreApplication::processEvents();
            QCOMPARE(m_diagnostics->console, QStringList{});
        }
        QCOMPARE(state.ssids(), rows);
        QCOMPARE(scanner->callCount(), 1);
    }

    void keptNetworkKeepsItsOwnQuality()
    {
        WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answering(
            "[" + network("A", "40") + "," + network("B", "90") + "," + network("A", "95") + "]"));
        StepTwoPageState state;
        QTRY_COMPARE(state.networks().size(), 2);
        QCOMPARE(state.networks().at(1).signalQuality, std::optional<std::int64_t>(40));
    }

    void noValueAnswerIsPrinted()
    {
        WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answeringNoValue());
        StepTwoPageState state;
        QTRY_COMPARE(m_diagnostics->console,
                     QStringList{"Error fetching networks: Exception: Unknown error occurred"});
        QVERIFY(state.ssids().isEmpty());
    }

    void resultAfterLeavingIsDropped()
    {
        auto scanner = FakeWifiScanDesktopPlatform::never();
        WifiScanDesktopPlatform::setInstance(scanner);
        auto* state = new StepTwoPageState;
        delete state;
        scanner->answerPending(QString("[" + network("A", "1") + "]"));
        QTest::qWait(20);
        QCOMPARE(m_diagnostics->console, QStringList{});
    }

    void failureAfterLeavingIsStillPrinted()
    {
        auto scanner = FakeWifiScanDesktopPlatform::never();
        WifiScanDesktopPlatform::setInstance(scanner);
        auto* state = new StepTwoPageState;
        delete state;
        scanner->failPending(std::make_exception_ptr(std::runtime_error("radio off")));
        QTRY_COMPARE(m_diagnostics->console, QStringList{"Error fetching networks: radio off"});
    }

    void passwordStaysWithTheRow()
    {
        AccessPointTileState tile;
        tile.setSsid("garden");
        tile.openPasswordDialog();
        QVERIFY(tile.passwordDialogOpen());
        tile.setPassword("half typed");
        tile.closePasswordDialog();
        QVERIFY(!tile.passwordDialogOpen());
        tile.openPasswordDialog();
        QCOMPARE(tile.password(), "half typed");
        QCOMPARE(tile.selectedSsid(), "");
    }

    void refusedRequestOpensNoDialog_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty password") << "garden"
                                        << ""
                                        << "Minimum length of password is 8";
        QTest::newRow("7 bytes") << "garden"
                                 << "1234567"
                                 << "Minimum length of password is 8";
        QTest::newRow("65 bytes") << "garden" << QString(65, 'p')
                                  << "Password length is greater than 64";
        QTest::newRow("33-byte SSID") << QString(33, 's') << "12345678"
                                      << "SSID length is greater than 32";
    }

    void refusedRequestOpensNoDialog()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(QString, error);
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        setup.submit(ssid, password);
        QCOMPARE(setup.tile.selectedSsid(), ssid);
        QCOMPARE(m_diagnostics->console, QStringList{ssid});
        QVERIFY(!setup.tile.passwordDialogOpen());
        QVERIFY(!setup.flow().waitingDialogOpen());
        QVERIFY(fixture.provisioning->requests.isEmpty());
        QCOMPARE(fixture.unhandled, QStringList{"Unhandled error: " + error});
        QCOMPARE(setup.tile.password(), password);
    }
};

QTEST_GUILESS_MAIN(TestStepTwoPage)
#include "tst_step_two_page.moc"
