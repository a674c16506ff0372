// The settings screen when the preference file cannot be written: its folder read-only, or the
// disk full. Started by preference_faults.sh in a private mount namespace, which names a file
// on each kind of mount; root ignores file modes, so only a mount makes a write fail.
#include "fakes/app_test_fixture.h"
#include "platform/preference_store.h"
#include "views/settings_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

} // namespace

class TestPreferenceFaults : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteKeepsTheOldValue_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::newRow("read-only folder") << "ZEL_READONLY_PREFERENCES";
        QTest::newRow("full disk") << "ZEL_FULL_DISK_PREFERENCES";
    }

    void failedWriteKeepsTheOldValue()
    {
        QFETCH(QString, variable);
        const QString path = qEnvironmentVariable(qPrintable(variable));
        if (path.isEmpty())
            QSKIP("runs only through preference_faults.sh, which makes the mounts");
        const QByteArray before = contentOf(path);
        const QStringList filesBefore = folderOf(path);
        QVERIFY2(before.contains("ip=192.168.1.2"), before.constData());

        testing::AppTestFixture fixture;
        services::setPreferenceStore(std::make_shared<SettingsPreferenceStore>(path));
        SettingsPageState state;
        QSignalSpy messages(&state, &SettingsPageState::messageChanged);
        QTRY_VERIFY(state.isReady());
        QCOMPARE(state.text(), "192.168.1.2");

        state.setText("10.0.0.9");
        state.submit();
        QTRY_COMPARE(fixture.unhandled.size(), 1);
        qInfo("%s", qPrintable(fixture.unhandled.first()));
        QVERIFY(fixture.unhandled.first().contains("Could not save the setting \"ip\""));
        QVERIFY(state.isReady());
        QCOMPARE(state.message(), "");
        QCOMPARE(messages.size(), 0);
        // The file is untouched, and no temporary or lock file is left to fill the disk.
        QCOMPARE(contentOf(path), before);
        QCOMPARE(folderOf(path), filesBefore);

        // Each press fails on its own; the screen never gets stuck.
        state.submit();
        QTRY_COMPARE(fixture.unhandled.size(), 2);
        QCOMPARE(messages.size(), 0);
        QCOMPARE(contentOf(path), before);
    }
};

QTEST_GUILESS_MAIN(TestPreferenceFaults)
#include "tst_preference_faults.moc"
