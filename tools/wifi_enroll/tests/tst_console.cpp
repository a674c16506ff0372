// What wifi-enroll writes and what it refuses, as a script or a person at a terminal sees it:
// colour codes only on a terminal that wants them, its version, and a password line that is
// not the user's text refused before anything is sent. Runs inside a network namespace of its
// own with a LAN link (scripts/netns-run), so that a provision that gets that far sends there.
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

const QString toolPath = QStringLiteral(WIFI_ENROLL_TOOL);
constexpr int processTimeoutMs = 60'000;

struct Run
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// The tool with `input` on standard input; its standard error on a pseudo-terminal when
// `errorsToTerminal`, as when a person runs it (standard input stays a pipe: no prompt).
Run runTool(const QStringList& arguments, const QByteArray& input,
            const QProcessEnvironment& environment, bool errorsToTerminal = false)
{
    Run run;
    int master = -1;
    int slave = -1;
    if (errorsToTerminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    QProcess tool;
    tool.setProcessEnvironment(environment);
    if (errorsToTerminal) {
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        tool.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
    }
    tool.start(toolPath, arguments);
    if (!tool.waitForStarted())
        return run;
    tool.write(input);
    tool.closeWriteChannel();
    QByteArray shown;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t got = 0;
        while (master >= 0 && (got = read(master, buffer, sizeof buffer)) > 0)
            shown.append(buffer, got);
    };
    // The terminal's buffer is small: it is read while the tool runs, or the tool would block.
    QDeadlineTimer deadline(processTimeoutMs);
    while (!tool.waitForFinished(50) && !deadline.hasExpired())
        drain();
    drain();
    if (tool.state() == QProcess::NotRunning && tool.exitStatus() == QProcess::NormalExit)
        run.exitCode = tool.exitCode();
    run.output = tool.readAllStandardOutput();
    run.errors = errorsToTerminal ? shown : tool.readAllStandardError();
    if (master >= 0) {
        close(master);
        close(slave);
    }
    return run;
}

QProcessEnvironment environmentWith(const QStringList& settings)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NO_COLOR"));
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    for (const QString& setting : settings)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    return environment;
}

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("ZEL_PRIVATE_NETWORK") != QLatin1String("1"))
            QSKIP("run through scripts/netns-run with NETNS_RUN_LAN=1");
    }

    void colourOnlyWhereWanted_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("to a pipe") << false << QStringList() << false;
        QTest::newRow("to a terminal") << true << QStringList() << true;
        QTest::newRow("to a terminal, NO_COLOR=1") << true << QStringList{"NO_COLOR=1"} << false;
        QTest::newRow("to a terminal, NO_COLOR empty") << true << QStringList{"NO_COLOR="} << true;
        QTest::newRow("to a dumb terminal") << true << QStringList{"TERM=dumb"} << false;
    }

    // The library's lines (started, the debug lines of --verbose, the time-out) and the tool's.
    void colourOnlyWhereWanted()
    {
        QFETCH(bool, terminal);
        QFETCH(QStringList, environment);
        QFETCH(bool, coloured);
        const Run run = runTool({"provision", "--ssid", "garden", "--timeout", "1", "--verbose"},
                                "12345678\n", environmentWith(environment), terminal);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains("[INFO] Provisioning started"), run.errors.constData());
        QVERIFY(run.errors.contains("[DEBUG] "));
        QVERIFY(run.errors.contains("wifi-enroll: no controller answered within 1 s"));
        QVERIFY(!run.output.contains('\x1b'));
        QCOMPARE(run.errors.contains('\x1b'), coloured);
        if (coloured)
            QVERIFY(run.errors.contains("\x1b[32m["));
    }

    void version()
    {
        const Run run = runTool({"--version"}, {}, environmentWith({}));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QByteArray("wifi-enroll " PROJECT_VERSION "\n"));
        QVERIFY(run.errors.isEmpty());
    }

    void passwordLineRefused_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("sentence");
        QTest::newRow("empty input") << QByteArray() << QByteArray("no password was given");
        QTest::newRow("empty line") << QByteArray("\n") << QByteArray("no password was given");
        QTest::newRow("Latin-1") << QByteArray("Gr\xFCn-Kohl-42\n")
                                 << QByteArray("the password is not valid UTF-8");
        QTest::newRow("NUL") << QByteArray("Gr\xC3\xBCn\0Kohl-42\n", 14)
                             << QByteArray("the password holds a NUL byte");
        QTest::newRow("8 MB without a line break")
            << QByteArray(8 << 20, 'K') << QByteArray("the password line is longer than 4096");
    }

    // Exit 2, one line, nothing sent; the same with --verbose, which would show the start.
    void passwordLineRefused()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, sentence);
        const Run run = runTool({"provision", "--ssid", "garden", "--timeout", "5", "--verbose"},
                                input, environmentWith({}));
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.output.isEmpty());
        QVERIFY2(run.errors.startsWith("wifi-enroll: " + sentence), run.errors.constData());
        QCOMPARE(run.errors.count('\n'), 1);
        QVERIFY(!run.errors.contains("Provisioning started"));
        QVERIFY(!run.errors.contains("Kohl"));
        QVERIFY(!run.errors.contains("KKKK"));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
