// The guided setup when things go wrong around it: the provisioning port held by another
// program, a scanner that answers garbage, too much or nothing, and a password that must not
// leak to the console or the preference file. Runs inside a network namespace of its own, with
// the controller simulator answering.
#include "fakes/app_test_fixture.h"
#include "fakes/controller_simulator_process.h"
#include "fakes/guided_setup.h"
#include "logger.h"
#include "password_spellings.h"
#include "platform/preference_store.h"
#include "views/home_page.h"
#include "views/step_two_page.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <mutex>
#include <optional>

using namespace zel;
using Simulator = testing::ControllerSimulatorProcess;
using wifi_scan_desktop::FakeWifiScanDesktopPlatform;
using wifi_scan_desktop::WifiScanDesktopPlatform;

namespace {

// Tries to take the port for itself alone, which fails while another socket holds it, even one
// bound for sharing. The probe closes on return, so the check does not occupy the port.
bool portIsFree()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, 18266, QAbstractSocket::DontShareAddress);
}

// One entry of the scanner's JSON. The index is padded to five digits, so network(7, 100) is named
// "net-00007" with quality "100"; numbers are written as strings, as in the other scan answers
// here.
QString network(int index, int quality)
{
    return QStringLiteral("{\"SSID\":\"net-%1\",\"SignalQuality\":\"%2\",\"RSSI\":\"-60\","
                          "\"Connectable\":\"Yes\",\"AuthAlgorithm\":\"WPA2-PSK\"}")
        .arg(index, 5, 10, QLatin1Char('0'))
        .arg(quality);
}

QString randomText(int length)
{
    // The fixed seed gives the same text in each run, so a failure can be repeated. The range ends
    // at 0xD7FF, below the surrogates, and starts at 1, so the text holds no null and no broken
    // pair.
    QRandomGenerator random(8266);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(static_cast<char16_t>(random.bounded(1, 0xD800)));
    return text;
}

// Every line that reaches the console in this process: the library's log, the screens'
// diagnostics, the unhandled-error path and Qt's own messages.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        // Set before the message handler goes in, because the handler follows this pointer without
        // checking it.
        s_current = this;
        wifi_enroll::libraryLogger().setThreshold(wifi_enroll::LogLevel::Verbose);
        installDiagnostics();
        // Every kind of line, the library's too. A worker that is still ending may write after
        // the capture is gone: its lines land in the shared list.
        m_previousSink = setDiagnosticsSink([shared = m_shared](Diagnostic, const QString& line) {
            std::lock_guard lock(shared->mutex);
            shared->lines << line;
        });
        // Qt takes a plain function pointer here, so the lambda can capture nothing and has to
        // find the capture through the static pointer. That is also why one capture at a time may
        // exist.
        m_previousHandler =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                s_current->add(text);
            });
    }

    ~ConsoleCapture()
    {
        // The handler goes back before the pointer is cleared: in the other order, a Qt message
        // arriving in between would be written through null.
        qInstallMessageHandler(m_previousHandler);
        setDiagnosticsSink(m_previousSink);
        wifi_enroll::libraryLogger().setThreshold(wifi_enroll::LogLevel::Info);
        s_current = nullptr;
    }

    // A copy would put the previous handler and sink back a second time, and clear the pointer
    // under the capture that is still running.
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    void add(const QString& line)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->lines << line;
    }

    QStringList lines() const
    {
        // Returns a copy made under the lock, so the caller can go through it while worker threads
        // still add lines.
        std::lock_guard lock(m_shared->mutex);
        return m_shared->lines;
    }

private:
    // Kept apart from the capture, with the lock beside the list it guards, because the sink holds
    // a share of it and may outlive the capture.
    struct Shared
    {
        std::mutex mutex;
        QStringList lines;
    };

    static inline ConsoleCapture* s_current = nullptr;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    QtMessageHandler m_previousHandler = nullptr;
    DiagnosticsSink m_previousSink;
};

} // namespace

class TestAppFaults : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_quiet;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("ZEL_CONTROLLER_SIMULATOR"),
                 "ZEL_CONTROLLER_SIMULATOR must name the simulator program");
    }

    // The screens' lines stay off the test's output.
    void init() { m_quiet.emplace(); }
    void cleanup() { m_quiet.reset(); }

    void portHeldByAnotherProgram()
    {
        // A socket left from before may still be closing, and the holder below could then not
        // bind.
        QTRY_VERIFY(portIsFree());
        // Another program binds the port without address reuse, so the provisioner's shared
        // bind must fail.
        QProcess holder;
        // The helper prints "bound" after its bind has succeeded and then blocks reading its
        // input. Closing that input is what later ends it and releases the port.
        holder.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import socket, sys\n"
                                     "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                     "s.bind(('0.0.0.0', 18266))\n"
                                     "print('bound', flush=True)\n"
                                     "sys.stdin.read()\n")});
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        // The output may arrive in pieces, so each poll adds what has come to the text gathered so
        // far and searches the whole.
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("bound"), 30000);

        testing::AppTestFixture fixture;

        fixture.useRealProvisioner();
        testing::GuidedSetup setup;
        setup.submit("garden", "12345678");
        ProvisioningFlow& flow = setup.flow();
        // The dialog opens with the "started" text; any other text means that the attempt has come
        // to its end. The exact failure is checked below, so that a wrong one is shown and not
        // just timed out.
        QTRY_VERIFY(flow.waitingText() != "Provisioning started. Please wait...");
        qInfo("waiting dialog: %s", qPrintable(flow.waitingText()));
        QVERIFY(flow.waitingText().startsWith("Provisioning failed: UDP port bind failed: "));
        QVERIFY(flow.waitingDialogOpen());
        QCOMPARE(fixture.unhandled.size(), 1);
        QVERIFY(fixture.unhandled.first().startsWith("Unhandled error: UDP port bind failed: "));
        // After a failure the waiting dialog stays until the user stops it, and stopping must not
        // bring up a result dialog for a setup that never succeeded.
        flow.stopProvisioning();
        QVERIFY(!flow.waitingDialogOpen());
        QVERIFY(!flow.resultDialogOpen());

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        QTRY_VERIFY(portIsFree());
        Simulator simulator({"--ip", "192.168.1.57", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());
        // The second try uses the same tile and flow, with nothing entered anew, to show that a
        // failed bind leaves them fit for use.
        setup.tile.openPasswordDialog();
        setup.tile.submit();
        QCOMPARE(flow.waitingText(), "Provisioning started. Please wait...");
        QTRY_VERIFY_WITH_TIMEOUT(flow.resultDialogOpen(), 20000);
        QCOMPARE(flow.resultLines().at(3), "IP: 192.168.1.57");
        QTRY_COMPARE(fixture.preferences->values.value("ip"), "192.168.1.57");
        // Still the one error of the first try: the second added none.
        QCOMPARE(fixture.unhandled.size(), 1);
    }

    void scannerFaultsLeaveTheListUsable_data()
    {
        QTest::addColumn<std::shared_ptr<FakeWifiScanDesktopPlatform>>("scanner");
        QTest::addColumn<int>("rows");
        // The columns pick one of three outcomes: an error line on the console, a list of the
        // given length, or, with no rows and nothing printed, a scan that stays unanswered.
        QTest::addColumn<bool>("printed");

        const auto answering = [](const QString& json) {
            return FakeWifiScanDesktopPlatform::answering(json);
        };
        QTest::newRow("cut short")
            << answering(R"([{"SSID":"home","SignalQuality":"5")") << 0 << true;
        QTest::newRow("random text") << answering(randomText(20000)) << 0 << true;
        QTest::newRow("control characters")
            << answering(QString::fromUtf16(u"[\0\x01\x1b]", 5)) << 0 << true;
        QTest::newRow("nested beyond any limit") << answering(QString(100000, u'[')) << 0 << true;
        QTest::newRow("array of numbers") << answering("[1, 2, 3]") << 0 << true;
        QTest::newRow("no value") << FakeWifiScanDesktopPlatform::answeringNoValue() << 0 << true;
        QTest::newRow("a megabyte name")
            << answering(R"([{"SSID":")" + QString(1 << 20, u'x') + R"(","SignalQuality":"1"}])")
            << 1 << false;

        // Ten thousand networks, each name twice, the repeat with a better signal.
        QStringList many;
        // The scan holds 20000 entries. Network i comes first with quality i % 100 and directly
        // after with 100, so 10000 rows must remain, with qualities from 0 to 99.
        for (int i = 0; i < 10000; ++i)
            many << network(i, i % 100) << network(i, 100);
        QTest::newRow("ten thousand networks")
            << answering("[" + many.join(',') + "]") << 10000 << false;
        QTest::newRow("never answers") << FakeWifiScanDesktopPlatform::never() << 0 << false;
    }

    void scannerFaultsLeaveTheListUsable()
    {
        QFETCH(std::shared_ptr<FakeWifiScanDesktopPlatform>, scanner);
        QFETCH(int, rows);
        QFETCH(bool, printed);
        testing::AppTestFixture fixture;
        QStringList& console = fixture.diagnostics.console;
        // Has to be in place before the page state is created, since creating it is what starts
        // the scan.
        WifiScanDesktopPlatform::setInstance(scanner);

        {
            StepTwoPageState list;
            if (printed) {
                QTRY_COMPARE(console.size(), 1);
                QVERIFY2(console.first().startsWith("Error fetching networks: "),
                         qPrintable(console.first().left(200)));
            } else if (rows > 0) {
                QTRY_COMPARE(list.ssids().size(), rows);
            } else {
                // Nothing will happen that could be awaited, so the test gives a wrong answer or
                // error 50 ms to show itself, then checks that the request is still open.
                QTest::qWait(50);
                QCOMPARE(scanner->pendingCount(), 1);
            }
            QCOMPARE(list.ssids().size(), rows);
            if (rows == 10000) {
                // The first occurrence of each name is kept, so every row has its worse signal.
                QCOMPARE(list.networks().first().signalQuality, std::optional<qint64>(99));
                QCOMPARE(list.networks().last().signalQuality, std::optional<qint64>(0));
            }
            // A row of the list still opens its password dialog.
            AccessPointTileState row;
            row.setSsid(rows > 0 ? list.ssids().first() : QStringLiteral("typed by hand"));
            row.openPasswordDialog();
            QVERIFY(row.passwordDialogOpen());
            row.closePasswordDialog();
        }
        // Leaving and opening the screen again scans anew and lists what the scanner says now.
        console.clear();
        fixture.setScanAnswer(R"([{"SSID":"home","SignalQuality":"70"}])");
        StepTwoPageState reopened;
        QTRY_COMPARE(reopened.ssids(), QStringList{"home"});
        // In the "never answers" row the first scan is answered now, after its screen has gone.
        // The late answer must neither print nor raise anything; the events are processed so that
        // it really is delivered before the checks.
        scanner->answerPending(QStringLiteral("[]"));
        QCoreApplication::processEvents();
        QVERIFY(console.isEmpty());
        QVERIFY(fixture.unhandled.isEmpty());
    }

    // A damaged preference file at start, through the app's own registration: the store starts
    // anyway, home says so once, the damaged file is kept as it was, and a guided setup right
    // after stores its answer in the new file.
    void damagedFileAtStartThenASetup()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        // Two readable entries, then a section header cut off before its closing bracket: this
        // last line is the damage.
        const QByteArray damaged = "[General]\nip=192.168.1.2\nbssid=aa:bb:cc:dd:ee:ff\n[win dow";
        {
            // The inner block closes the file, so that its bytes are on disk before the store
            // opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        struct FolderLookup final : PathLookup
        {
            QString folder;
            QString applicationSupportDirectory() const override { return folder; }
        };
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        auto lookup = std::make_shared<FolderLookup>();
        lookup->folder = dir.path();
        services::setPathLookup(lookup);
        // Takes the second registration alone, leaving the fixture's other fakes in place. The
        // position is an assumption about the list's order, which the next line checks by name.
        QList<services::Registration> store = services::defaultRegistrations().mid(1, 1);
        QCOMPARE(store.first().serviceName, "preference store");
        services::registerAll(store);
        QVERIFY(fixture.diagnostics.startup.isEmpty());

        HomePageState home;
        home.setOnTop(true);
        fixture.window->reportFirstFrame();
        QTRY_VERIFY(
            home.startNotice().startsWith("The settings file was damaged; it was kept as "));
        const QStringList backups = QDir(dir.path()).entryList({"preferences.ini.damaged-*"});
        QCOMPARE(backups.size(), 1);
        QCOMPARE(home.startNotice(), "The settings file was damaged; it was kept as "
                                         + QDir::toNativeSeparators(dir.filePath(backups.first()))
                                         + " and a new one was started.");
        {
            QFile backup(dir.filePath(backups.first()));
            QVERIFY(backup.open(QIODevice::ReadOnly));
            // The backup must match byte for byte, broken line included.
            QCOMPARE(backup.readAll(), damaged);
        }
        // The new file does not start empty: the address that could still be read was carried
        // over, which is why the setup below has an old value to replace.
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("ip").toString(), "192.168.1.2");
        home.setOnTop(false);

        Simulator simulator({"--ip", "192.168.1.57", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());
        testing::GuidedSetup setup;
        setup.submit("garden", "12345678");
        QTRY_VERIFY_WITH_TIMEOUT(setup.flow().resultDialogOpen(), 20000);
        // Each poll opens the settings anew, so the value seen is the one the store has written to
        // the file.
        QTRY_COMPARE(QSettings(path, QSettings::IniFormat).value("ip").toString(), "192.168.1.57");
        QCOMPARE(setup.flow().resultLines().size(), 5);
        const QSettings stored(path, QSettings::IniFormat);
        QCOMPARE(stored.status(), QSettings::NoError);
        // The old hardware address must go together with the old IP address, or the file would
        // pair two different controllers.
        QVERIFY(stored.value("bssid").toString() != "aa:bb:cc:dd:ee:ff");
        // The preference file and its one backup: storing the answer did not make a second backup.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

        home.setOnTop(true);
        QTRY_VERIFY(!home.status().isEmpty());
        // The notice was for the first showing; coming back to the home screen does not repeat it.
        QCOMPARE(home.startNotice(), QString());
    }

    void passwordIsNeverPrintedNorStored()
    {
        // The letter outside ASCII and the punctuation give the password different forms under
        // different encodings, so the search below has more than the plain text to look for.
        const QString password = QStringLiteral("Gr\u00fcn-Kohl-42!");
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        testing::AppTestFixture fixture;
        fixture.useRealProvisioner();
        // Replaces the fixture's in-memory store with the real one, so that an actual file can be
        // searched.
        services::setPreferenceStore(std::make_shared<SettingsPreferenceStore>(path));
        Simulator simulator({"--ip", "192.168.1.57", "--timeout", "30"});
        QVERIFY(simulator.waitUntilReady());

        QStringList lines;
        {
            ConsoleCapture capture;
            // Declared after the capture and so destroyed before it: what the setup prints while
            // it is taken down is still kept off the console.
            testing::GuidedSetup setup;
            setup.submit("garden", password);
            ProvisioningFlow& flow = setup.flow();
            QTRY_VERIFY_WITH_TIMEOUT(flow.resultDialogOpen(), 20000);
            QTRY_VERIFY(QFile(path).exists());
            lines = capture.lines();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString stored = QString::fromUtf8(file.readAll());
        // Without the address in the file, finding no password there would prove nothing.
        QVERIFY2(stored.contains("192.168.1.57"), qPrintable(stored));

        // Make sure the capture saw the worker's lines at all.
        QVERIFY(!lines.filter("[VERBOSE] blocks [").isEmpty());
        QVERIFY(!lines.filter("[DEBUG] ssid [").isEmpty());
        // Each written form of the password is looked for in every captured line and in the stored
        // file, so a leak in an encoded form fails the test as well.
        for (const QByteArray& bytes : wifi_enroll::testing::passwordSpellings(password)) {
            const QString spelling = QString::fromUtf8(bytes);
            for (const QString& line : std::as_const(lines))
                QVERIFY2(!line.contains(spelling), qPrintable(spelling + " in " + line));
            QVERIFY2(!stored.contains(spelling), qPrintable(spelling + " in the preference file"));
        }
    }
};

QTEST_GUILESS_MAIN(TestAppFaults)
#include "tst_app_faults.moc"
