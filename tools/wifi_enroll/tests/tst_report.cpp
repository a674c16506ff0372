// `wifi-enroll report` against an app preference file of the test's own: the stored controller
// is printed as data, the file stays as it was, and a missing file reads as nothing stored.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The defaults describe a run that gave no usable result: an exit code of -1 matches neither the 0
// nor the 2 that the tests expect, so such a run fails at the first comparison.
struct Run
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the tool to its end and blocks meanwhile. The child gets this process's environment with
// only XDG_DATA_HOME replaced, so it looks for its preferences below the test's temporary folder
// and not in the user's real one.
Run runTool(const QString& dataHome, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WIFI_ENROLL_TOOL), arguments);
    // False after 60 seconds without an end, and also when the program could not be started. The
    // second wait lets the killed child go before the QProcess is destroyed.
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // QProcess's exit code means something only after a normal exit, so a crash is turned into -1
    // here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A file that can't be opened gives an empty array, which never equals a 32-byte digest: a
// preference file that vanished during the run fails the comparison with the earlier hash.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void printsTheStoredControllerAndLeavesTheFile()
    {
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        const QString folder = dataHome.filePath(QStringLiteral("ZEL/ZEL Irrigation Control"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("preferences.ini"));
        {
            // The block ends the QFile's life, which flushes and closes it, before the hash is
            // taken and the tool reads the file.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // As the app writes it; the BSSID edited by hand into something hostile.
            file.write("[General]\nip=192.168.1.57\nbssid=\"24:0a\\x1b[2J\\nApp: 0\"\n");
        }
        const QByteArray before = fileHash(path);

        const Run run = runTool(dataHome.path(), {QStringLiteral("report")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
        QVERIFY2(run.output.contains(QStringLiteral("  App: " PROJECT_VERSION "\n")),
                 qPrintable(run.output));
        QVERIFY(run.output.contains(QStringLiteral("  Address: \"192.168.1.57\"\n")));
        // The file holds the escapes as text, backslash x1b and backslash n. Reading the value
        // turns them into a real ESC and a line feed, and the report has to show these as \x1B and
        // \x0A within the one quoted line.
        QVERIFY(run.output.contains(QStringLiteral("  BSSID: \"24:0a\\x1B[2J\\x0AApp: 0\"\n")));
        // Covers the whole output, so a colour code written into the pipe would fail here too.
        QVERIFY(!run.output.contains(QChar(0x1b)));
        QVERIFY(run.output.contains(QStringLiteral("Last setup\n  Not known here")));
        QCOMPARE(fileHash(path), before);
        // The hash can't show a lock or temporary file left beside the preferences; the folder's
        // listing does.
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 QStringList{QStringLiteral("preferences.ini")});
    }

    // The app's own reader: a value QSettings would split at its commas as written, and what
    // the app keeps of a damaged file; the tool leaves the damaged file where it is.
    void readsAsTheAppReads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("lines");
        // Without quotes QSettings reads a value with commas as a list of two strings, yet the
        // report must show the line's own text. The file has no bssid key, hence "none".
        QTest::newRow("read as a list") << QByteArray("[General]\nip=10.77.0.9, 10.77.0.10\n")
                                        << "  Address: \"10.77.0.9, 10.77.0.10\"\n  BSSID: none\n";
        // The last section header is never closed. The two keys before it must still be reported.
        QTest::newRow("damaged") << QByteArray(
            "[General]\nip=192.168.1.57\nbssid=24:0a:c4:5e:71:a2\n[win dow")
                                 << "  Address: \"192.168.1.57\"\n  BSSID: \"24:0a:c4:5e:71:a2\"\n";
    }

    void readsAsTheAppReads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, lines);
        QTemporaryDir dataHome;
        const QString folder = dataHome.filePath(QStringLiteral("ZEL/ZEL Irrigation Control"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("preferences.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QByteArray before = fileHash(path);
        const Run run = runTool(dataHome.path(), {QStringLiteral("report")});
        QCOMPARE(run.exitCode, 0);
        // Both lines are looked for as one string, so they must follow each other directly and in
        // this order.
        QVERIFY2(run.output.contains(lines), qPrintable(run.output));
        QCOMPARE(fileHash(path), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 QStringList{QStringLiteral("preferences.ini")});
    }

    void nothingStoredWithoutAFile()
    {
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        const Run run = runTool(dataHome.path(), {QStringLiteral("report")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.contains(QStringLiteral("  Address: none\n  BSSID: none\n")));
        // Reading never makes the app's folder.
        QVERIFY(!QDir(dataHome.filePath(QStringLiteral("ZEL"))).exists());
    }

    void refusesArguments()
    {
        QTemporaryDir dataHome;
        const Run run = runTool(dataHome.path(), {QStringLiteral("report"), QStringLiteral("--x")});
        // Also tells a refusal from a crash or a timeout, which runTool gives as -1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(
            run.errors.startsWith(QStringLiteral("wifi-enroll report: unknown argument \"--x\"")));
        QVERIFY(run.output.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
