// The preference file when it cannot be written (its folder read-only, the disk full) or read
// (a damaged file, a folder in its place). The write faults run through preference_faults.sh,
// in a private mount namespace which names a file on each kind of mount (root ignores file modes,
// so only a mount makes a write fail); the damaged files need nothing but a folder of their own.
#include "fakes/app_test_fixture.h"
#include "platform/preference_store.h"
#include "stored_preferences.h"
#include "views/home_page.h"
#include "views/settings_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace zel;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList folderOf(const QString& path)
{
    return QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

using Values = QHash<QString, QString>;

} // namespace

class TestPreferenceFaults : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteKeepsTheOldValue_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << "ZEL_READONLY_PREFERENCES"
                                          << "read-only";
        QTest::newRow("full disk") << "ZEL_FULL_DISK_PREFERENCES"
                                   << "the disk is full";
    }

    // The screen says why, the store and every reader keep the old address, the file is
    // untouched and nothing is left beside it; a later write that can succeed does not carry
    // the failed value with it.
    void failedWriteKeepsTheOldValue()
    {
        QFETCH(QString, variable);
        QFETCH(QString, reason);
        const QString path = qEnvironmentVariable(qPrintable(variable));
        if (path.isEmpty())
            QSKIP("runs only through preference_faults.sh, which makes the mounts");
        const QByteArray before = contentOf(path);
        const QStringList filesBefore = folderOf(path);
        QVERIFY2(before.contains("ip=192.168.1.2"), before.constData());

        testing::AppTestFixture fixture;
        auto store = std::make_shared<SettingsPreferenceStore>(path);
        services::setPreferenceStore(store);
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        QCOMPARE(state.text(), "192.168.1.2");

        state.setText("10.0.0.9");
        state.submit();
        QTRY_VERIFY2(state.message().startsWith("The address could not be saved: "),
                     qPrintable(state.message()));
        qInfo("%s", qPrintable(state.message()));
        QVERIFY2(state.message().contains(reason), qPrintable(state.message()));
        QVERIFY(state.message().endsWith('.'));
        QCOMPARE(fixture.unhandled.size(), 1);
        QVERIFY(fixture.unhandled.first().contains("Could not save the setting \"ip\""));
        // The support report reads the kept lines.
        QVERIFY(!recentDiagnostics().filter("Could not save the setting \"ip\"").isEmpty());
        QCOMPARE(store->getString(controllerAddressKey), std::optional<QString>("192.168.1.2"));
        QCOMPARE(contentOf(path), before);
        QCOMPARE(folderOf(path), filesBefore);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("ip").toString(), "192.168.1.2");

        HomePageState home;
        home.openWebBrowser();
        QTRY_COMPARE(fixture.urlOpener->opened, QStringList{"http://192.168.1.2/"});

        // Each press fails on its own; the screen never gets stuck.
        state.dismissMessage();
        state.submit();
        QTRY_COMPARE(fixture.unhandled.size(), 2);
        QTRY_VERIFY(state.message().startsWith("The address could not be saved: "));
        QCOMPARE(contentOf(path), before);

        // Room again (only the full disk can make it): the next write stores what it writes.
        if (QFile::remove(QFileInfo(path).dir().filePath("filler"))) {
            store->setString(controllerBssidKey, "24:0a:c4:5e:71:a2").waitForFinished();
            QSettings reread(path, QSettings::IniFormat);
            QCOMPARE(reread.value("ip").toString(), "192.168.1.2");
            QCOMPARE(reread.value("bssid").toString(), "24:0a:c4:5e:71:a2");
        }
    }

    // What the file holds, damaged or not: kept aside when damaged, with what can be read of the
    // address and the hardware address carried into a new file; the same values as the tool
    // reads.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "DIR": a folder in the file's place
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<Values>("kept");
        const Values both{{"ip", "192.168.1.57"}, {"bssid", "24:0a:c4:5e:71:a2"}};
        QTest::newRow("sound") << QByteArray(
            "[General]\nip=192.168.1.57\nbssid=24:0a:c4:5e:71:a2\n")
                               << false << both;
        QTest::newRow("truncated section")
            << QByteArray("[General]\nip=192.168.1.57\nbssid=24:0a:c4:5e:71:a2\nother=1\n[win dow")
            << true << both;
        QTest::newRow("missing bracket") << QByteArray(
            "[General]\nip=192.168.1.57\n[window\ngeometry=1\n[General]\nbssid=24:0a:c4:5e:71:a2\n")
                                         << true << both;
        QTest::newRow("damage before the address")
            << QByteArray("[win dow\nip=192.168.1.57\n") << true << Values{};
        QTest::newRow("folder in its place") << QByteArray("DIR") << true << Values{};
        QTest::newRow("read as a list") << QByteArray("[General]\nip=10.77.0.9, 10.77.0.10\n")
                                        << false << Values{{"ip", "10.77.0.9, 10.77.0.10"}};
        QTest::newRow("list in a damaged file")
            << QByteArray("[General]\nip = 10.77.0.9,10.77.0.10 \n[x") << true
            << Values{{"ip", "10.77.0.9,10.77.0.10"}};
        QTest::newRow("empty file") << QByteArray("") << false << Values{};
    }

    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, damaged);
        QFETCH(Values, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        if (content == "DIR")
            QVERIFY(QDir().mkpath(path + "/inside"));
        else
            writeFile(path, content);

        const pc_network::StoredPreferences read = pc_network::readStoredPreferences(path);
        QCOMPARE(read.damage.has_value(), damaged);
        if (!damaged)
            QVERIFY(read.values.size() >= kept.size());

        testing::AppTestFixture fixture;
        testing::DiagnosticsCapture console;
        auto store = std::make_shared<SettingsPreferenceStore>(path);
        for (const QString& key : {controllerAddressKey, controllerBssidKey})
            QCOMPARE(store->getString(key),
                     kept.contains(key) ? std::optional(kept.value(key)) : std::nullopt);
        const std::optional<QString> notice = store->takeStartNotice();
        QCOMPARE(notice.has_value(), damaged);
        QCOMPARE(store->takeStartNotice(), std::nullopt);
        if (!damaged) {
            QCOMPARE(folderOf(path), QStringList{"preferences.ini"});
            return;
        }
        const QStringList files = folderOf(path);
        QCOMPARE(files.size(), 2);
        const QString backup = files.filter("preferences.ini.damaged-").value(0);
        QVERIFY2(!backup.isEmpty(), qPrintable(files.join(", ")));
        QCOMPARE(*notice, "The settings file was damaged; it was kept as "
                              + QDir::toNativeSeparators(dir.filePath(backup))
                              + " and a new one was started.");
        QVERIFY(!console.console.filter(backup).isEmpty());
        if (content != "DIR")
            QCOMPARE(contentOf(dir.filePath(backup)), content);
        else
            QVERIFY(QFileInfo(dir.filePath(backup + "/inside")).isDir());
        // The new file is sound, holds what was kept, and the tool's reader agrees.
        const pc_network::StoredPreferences fresh = pc_network::readStoredPreferences(path);
        QVERIFY(!fresh.damage);
        QCOMPARE(fresh.values, kept);

        // A store started on the new file has nothing to say; a write goes on as usual.
        SettingsPreferenceStore next(path);
        QCOMPARE(next.takeStartNotice(), std::nullopt);
        next.setString(controllerAddressKey, "10.0.0.9").waitForFinished();
        QCOMPARE(SettingsPreferenceStore(path).getString(controllerAddressKey),
                 std::optional<QString>("10.0.0.9"));
    }

    // A damaged file that cannot be moved aside (a read-only folder): the store still starts,
    // from what it could read, says that nothing can be saved, and leaves the file as it is.
    void damagedFileInAReadOnlyFolder()
    {
        const QString path = qEnvironmentVariable("ZEL_READONLY_DAMAGED_PREFERENCES");
        if (path.isEmpty())
            QSKIP("runs only through preference_faults.sh, which makes the mounts");
        const QByteArray before = contentOf(path);
        testing::DiagnosticsCapture console;
        SettingsPreferenceStore store(path);
        QCOMPARE(store.getString(controllerAddressKey), std::optional<QString>("192.168.1.3"));
        const std::optional<QString> notice = store.takeStartNotice();
        QVERIFY(notice);
        QVERIFY2(notice->endsWith("could not be kept aside: changes to the settings cannot be "
                                  "saved."),
                 qPrintable(*notice));
        QCOMPARE(console.console.size(), 1);
        QVERIFY_THROWS_EXCEPTION(
            PreferenceWriteError,
            store.setString(controllerAddressKey, "10.0.0.9").waitForFinished());
        QCOMPARE(store.getString(controllerAddressKey), std::optional<QString>("192.168.1.3"));
        QCOMPARE(contentOf(path), before);
    }

    // Two damaged starts on one day keep both files.
    void backupsNeverOverwriteEachOther()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        testing::DiagnosticsCapture console;
        writeFile(path, "[General]\nip=1.1.1.1\n[a");
        SettingsPreferenceStore first(path);
        // Qt keeps a file it has read by its path, size and time to the second: the second file
        // differs in size, or within one second it would be taken for the first.
        writeFile(path, "[General]\nip=2.2.2.22\n[b");
        SettingsPreferenceStore second(path);
        QCOMPARE(folderOf(path).filter("damaged").size(), 2);
        QCOMPARE(second.getString(controllerAddressKey), std::optional<QString>("2.2.2.22"));
    }

    // What the store writes is what QSettings (and so the tool, and an older app) reads back.
    void writtenValuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("address") << "192.168.1.57";
        QTest::newRow("blanks") << "  192.168.1.57 ";
        QTest::newRow("commas") << "10.77.0.9, 10.77.0.10";
        QTest::newRow("empty") << "";
        QTest::newRow("quotes and backslashes") << "a\"b\\c\\\\\"";
        QTest::newRow("type marker") << "@Variant(\\0\\0\\0\\x7f)";
        QTest::newRow("double marker") << "@@x";
        QTest::newRow("controls") << QString("a\nb\rc\td\x01"
                                             "1e\x1b[2J\x7f"
                                             "f");
        QTest::newRow("non-ASCII") << QString::fromUtf8("Gr\u00fcn \u202e\u2068x \xf0\x9f\x8c\xb1");
        QTest::newRow("section-like") << "[General]\nip=1";
        QTest::newRow("semicolon") << "; not a comment";
    }

    // The window's place lives in a section of its own, beside the address.
    void sectionsReadBackAndSurviveAWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        writeFile(path, "[General]\nip=192.168.1.57\n\n[window]\nx=10\nwidth=420, 760\n");
        SettingsPreferenceStore store(path);
        QCOMPARE(store.getString("window/x"), std::optional<QString>("10"));
        QCOMPARE(store.getString("window/width"), std::optional<QString>("420, 760"));
        store.setString("window/y", "20").waitForFinished();
        store.setString(controllerAddressKey, "10.0.0.9").waitForFinished();
        const QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.allKeys(), (QStringList{"ip", "window/width", "window/x", "window/y"}));
        QCOMPARE(settings.value("window/y").toString(), "20");
        QCOMPARE(settings.value("window/width").toString(), "420, 760");
        QCOMPARE(settings.value("ip").toString(), "10.0.0.9");
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 store.setString("a/b/c", "x").waitForFinished());
    }

    void writtenValuesReadBackExactly()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        SettingsPreferenceStore store(path);
        store.setString(controllerAddressKey, value).waitForFinished();
        const QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::NoError);
        QCOMPARE(settings.value("ip"), QVariant(value));
        QCOMPARE(SettingsPreferenceStore(path).getString(controllerAddressKey),
                 std::optional<QString>(value));
    }
};

QTEST_GUILESS_MAIN(TestPreferenceFaults)
#include "tst_preference_faults.moc"
