// The app's support report: "Copy support report" puts it on the clipboard with this PC's
// network, the stored controller and the last setup, and the message bar says so; "Save support
// report…" writes it to a file; refusals read as refusals; no secret the app held reaches it,
// wherever it was placed.
#include "fakes/app_test_fixture.h"
#include "fakes/guided_setup.h"
#include "platform/app_support_report.h"
#include "platform/diagnostics.h"
#include "views/settings_page.h"

#include "console_text.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <optional>

using namespace zel;

namespace {

// The one WiFi adapter is also set as the broadcast adapter, so a report built from this snapshot
// names wlan0 under both headings. The frequency 2437 is what the copy test expects back as "2437
// MHz (2.4 GHz)".
pc_network::NetworkSnapshot homeNetwork()
{
    pc_network::NetworkSnapshot snapshot;
    snapshot.read = true;
    pc_network::WifiLink wifi;
    wifi.adapter = testing::FakeKernel::wlan0();
    wifi.connected = true;
    wifi.ssid = "Garden";
    wifi.frequencyMHz = 2437;
    snapshot.wifi = wifi;
    snapshot.limitedBroadcastAdapter = wifi.adapter;
    return snapshot;
}

// Presses "Copy support report" on a fresh settings screen and returns what reached the
// clipboard.
QString copyReport(testing::AppTestFixture& fixture)
{
    SettingsPageState state;
    if (!QTest::qWaitFor([&] { return state.isReady(); }))
        return {};
    // The fake clipboard keeps earlier texts. Without this count, a second copy on the same
    // fixture would accept the first report as its own.
    const qsizetype before = fixture.clipboard->texts.size();
    state.copySupportReport();
    if (!QTest::qWaitFor([&] { return fixture.clipboard->texts.size() > before; }))
        return {};
    if (state.message() != QStringLiteral("Support report copied"))
        return {};
    return fixture.clipboard->texts.last();
}

} // namespace

// Each test builds its own fixture, runs a setup where it needs one, and then reads the report
// through the settings screen's state.
class TestSupportReport : public QObject
{
    Q_OBJECT

private slots:
    // What the report says about the last setup outlives the setup object, so it is cleared before
    // each test and row. Otherwise one row's outcome could show up in the next row's report.
    void init() { forgetSetupAttempt(); }

    void copiedWithEverySection()
    {
        testing::AppTestFixture fixture;
        fixture.networkSource->set(homeNetwork());
        fixture.preferences->values.insert(controllerAddressKey, "192.168.1.57");
        fixture.preferences->values.insert(controllerBssidKey, "24:0a:c4:5e:71:a2");
        {
            // The setup is destroyed at the end of this block, before the report is copied, so its
            // network name and outcome have to be kept elsewhere.
            testing::GuidedSetup setup;
            // The name carries a raw ESC byte; the "[" ends the hex escape. The report must show
            // it as the four visible characters \x1B followed by "[31m".
            setup.submit("Garden\x1b[31m", "correct horse");
            setup.flow().stopProvisioning();
        }
        printLine(QStringLiteral("a line of the screens"));

        const QString report = copyReport(fixture);
        QVERIFY(!report.isEmpty());
        // Each part is looked for by itself, so the order of the sections is not checked. The
        // adapter line stops at "index" to leave the number open.
        const QStringList expected{
            "App: " + pc_network::appVersion(), "Qt: " + QString::fromLatin1(qVersion()),
            "WiFi adapter: wlan0, index",       "WiFi network: \"Garden\", 2437 MHz (2.4 GHz)",
            "Address: \"192.168.1.57\"",        "BSSID: \"24:0a:c4:5e:71:a2\"",
            "Network: \"Garden\\x1B[31m\"",     "Outcome: stopped by the user",
            "Broadcast adapter: wlan0",         "  a line of the screens\n",
        };
        for (const QString& part : expected)
            QVERIFY2(report.contains(part), qPrintable(part + "\n---\n" + report));
        QVERIFY(!report.contains(QChar(0x1b)));
        QVERIFY(fixture.unhandled.isEmpty());
    }

    void theVersionIsTheBuilds()
    {
        testing::AppTestFixture fixture;
        SettingsPageState state;
        QCOMPARE(state.version(), QStringLiteral(PROJECT_VERSION));
    }

    void aMissingClipboardIsReported()
    {
        testing::AppTestFixture fixture;
        services::setClipboard(nullptr);
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.copySupportReport();
        // The failure arrives as exactly one unhandled error, which may come after the call
        // returns. The message bar must stay empty, so that nothing claims a copy was made.
        QTRY_COMPARE(fixture.unhandled.size(), 1);
        QVERIFY(fixture.unhandled.first().contains("clipboard"));
        QCOMPARE(state.message(), QString());
    }

    // A setup refused before anything was sent is an outcome, not a fault: the console keeps
    // its "Unhandled error" line, the report says what happened.
    void refusalsAreLabelledAsRefusals_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("vpnOnly");
        QTest::addColumn<QString>("said");
        // Each row breaks one rule only. Seven characters are one short of the minimum of 8, and
        // the next row's 33 letters are one over the limit of 32 with a password that is long
        // enough. In the VPN row both texts are valid and just the route is wrong.
        QTest::newRow("a short password")
            << "Garden"
            << "1234567" << false << "Minimum length of password is 8";
        QTest::newRow("a long network name")
            << QString(33, u'n') << "12345678" << false << "SSID length is greater than 32";
        QTest::newRow("only a VPN to carry it")
            << "Garden"
            << "12345678" << true
            << "The setup signal would leave through vpn0, a VPN, not through WiFi.";
    }

    void refusalsAreLabelledAsRefusals()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(bool, vpnOnly);
        QFETCH(QString, said);
        testing::AppTestFixture fixture;
        // The VPN is the only adapter and also carries the route, so there is no WiFi adapter to
        // fall back on. The view is set before the setup starts, so that the setup meets it.
        if (vpnOnly) {
            pc_network::KernelView view;
            view.adapters = {testing::FakeKernel::vpn0()};
            view.routeAdapter = testing::FakeKernel::vpn0();
            fixture.kernel->set(view);
        }
        {
            testing::GuidedSetup setup;
            setup.submit(ssid, password);
            setup.flow().stopProvisioning();
        }
        QCOMPARE(fixture.unhandled.size(), 1);
        QVERIFY2(fixture.unhandled.first().startsWith("Unhandled error: " + said),
                 qPrintable(fixture.unhandled.first()));
        const QString report = copyReport(fixture);
        // The newline and two spaces pin the label to the start of an indented line. The next
        // check makes sure the same refusal does not also appear under the console's label.
        QVERIFY2(report.contains("\n  Refused before sending: " + said), qPrintable(report));
        QVERIFY(!report.contains("Unhandled error: " + said));
    }

    // "Save support report…" proposes a dated name in the documents folder, writes the report
    // there, and says where it went; a file that cannot be written is said instead, and no file
    // is left half-written.
    void savedToTheFileTheUserPicks()
    {
        testing::AppTestFixture fixture;
        fixture.networkSource->set(homeNetwork());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());

        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(state.reportFile().fileName(), "zel-support-report-" + today + ".txt");
        QCOMPARE(QFileInfo(state.reportFile().toLocalFile()).absolutePath(),
                 QFileInfo(supportReportFolder()).absoluteFilePath());
        QCOMPARE(state.reportFolder(), QUrl::fromLocalFile(supportReportFolder()));
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // A build machine may have no documents folder, so the exact location is compared only
        // where it exists.
        if (QDir(documents).exists())
            QCOMPARE(supportReportFolder(), documents);

        const QString path = folder.filePath("report.txt");
        state.saveSupportReport(QUrl::fromLocalFile(path));
        QTRY_COMPARE(state.message(), "Support report saved as report.txt");
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        QVERIFY(text.startsWith("ZEL Irrigation Control support report\n"));
        QVERIFY(text.contains("WiFi network: \"Garden\""));
        state.dismissMessage();

        // Its folder is a file: nothing can be written there.
        QFile blocker(folder.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString impossible = folder.filePath("not-a-folder/report.txt");
        state.saveSupportReport(QUrl::fromLocalFile(impossible));
        QTRY_VERIFY(state.message().startsWith("The support report could not be saved: "));
        QVERIFY(state.message().endsWith('.'));
        QVERIFY(!QFileInfo::exists(impossible));
        // The two files are report.txt and the blocker. Hidden files are counted too, so a
        // temporary file left by the failed save would make it three.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        state.dismissMessage();

        state.saveSupportReport(QUrl("https://example.invalid/report.txt"));
        // Compared without waiting: an address that is not a local file is refused before the call
        // returns.
        QCOMPARE(state.message(), "The support report could not be saved: it can only be saved "
                                  "to a file on this PC.");
        QVERIFY(fixture.unhandled.isEmpty());
    }

    void noSecretInAnyForm_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("form");
        const QString typed = QStringLiteral("correct horse battery");
        const QString savedKey =
            QStringLiteral("4f2a9c0d1e7b3a5f6c8d9e0a1b2c3d4e5f60718293a4b5c6d7e8f9012345678");
        // This one changes under the encodings: the ä becomes two UTF-8 bytes, c3a4 in hex, and
        // percent encoding turns the tab into %09 and the percent sign into %25.
        const QString odd = QStringLiteral("p\u00e4ss\tw%rd&\u202e!");
        for (const QString& form : {QStringLiteral("as typed"), QStringLiteral("escaped"),
                                    QStringLiteral("hex"), QStringLiteral("percent")}) {
            QTest::addRow("typed password, %s", qPrintable(form)) << typed << form;
            QTest::addRow("saved key, %s", qPrintable(form)) << savedKey << form;
            QTest::addRow("password with controls, %s", qPrintable(form)) << odd << form;
        }
    }

    // The secret goes the way a typed or saved password goes (into the setup), and a line of
    // every kind quotes it while the setup runs; the report is copied during the setup's screen
    // and after it is gone.
    void noSecretInAnyForm()
    {
        QFETCH(QString, secret);
        QFETCH(QString, form);
        // The form "as typed" matches no branch below and keeps the secret unchanged.
        QString quoted = secret;
        if (form == "escaped")
            quoted = wifi_enroll::escapeForConsole(secret);
        else if (form == "hex")
            quoted = QString::fromLatin1(secret.toUtf8().toHex());
        else if (form == "percent")
            quoted = QString::fromLatin1(QUrl::toPercentEncoding(secret));

        testing::AppTestFixture fixture;
        fixture.networkSource->set(homeNetwork());
        QStringList reports;
        {
            testing::GuidedSetup setup;
            // The secret is submitted before any line quotes it, so the app already holds it when
            // the lines arrive.
            setup.submit("Garden", secret);
            emitDiagnostic(Diagnostic::LibraryLog, "sending password " + quoted);
            emitDiagnostic(Diagnostic::UnhandledError, "Unhandled error: bad key " + quoted);
            printLine("typed " + quoted);
            setup.flow().stopProvisioning();
            reports << copyReport(fixture);
        }
        // The setup is gone by now, yet the lines that quoted its secret are still reported, so
        // the hiding must not depend on the setup being alive.
        reports << copyReport(fixture);
        for (const QString& report : reports) {
            QVERIFY(!report.isEmpty());
            // Case is ignored because hex and percent encoding can be written in either case: %C3
            // and %c3 give away the same byte.
            QVERIFY2(!report.contains(quoted, Qt::CaseInsensitive), qPrintable(report));
            QVERIFY(!report.contains(secret, Qt::CaseInsensitive));
            // The line itself must survive with just the secret replaced; otherwise a report that
            // dropped the line would pass as well.
            QVERIFY(report.contains("sending password [hidden]"));
            QVERIFY(report.contains("Outcome: stopped by the user"));
        }
        // The kept lines are checked too, not just the report made from them.
        for (const QString& line : recentDiagnostics())
            QVERIFY(!line.contains(quoted, Qt::CaseInsensitive));
    }
};

// The moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same file.
QTEST_MAIN(TestSupportReport)
#include "tst_app_support_report.moc"
