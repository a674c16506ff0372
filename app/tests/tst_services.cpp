// Start-up registration and the QSettings preference store.
#include "fakes/app_test_fixture.h"
#include "platform/preference_store.h"
#include "platform/services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zel;

// The registration tests work on the shared service registry; the store tests use files in a
// temporary folder, so the user's own preferences stay untouched.
class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void registrationGoesOnAfterAFailure()
    {
        QStringList ran;
        // Must exist before registerAll() runs, or the failure's line would not be caught.
        testing::DiagnosticsCapture diagnostics;
        services::registerAll({
            {"path lookup", [&] { ran << "path lookup"; }},
            {"preference store",
             [&] {
                 ran << "preference store";
                 // The name is noted before the throw, so the list shows that this step ran and
                 // that the one after it still did.
                 throw std::runtime_error("no disk");
             }},
            {"URL opener", [&] { ran << "URL opener"; }},
        });
        QCOMPARE(ran, (QStringList{"path lookup", "preference store", "URL opener"}));
        QCOMPARE(diagnostics.startup.size(), 1);
        // Made of the registration's name and the exception's what().
        QCOMPARE(diagnostics.startup.first(),
                 "Could not register the preference store service: no disk. The "
                 "application may not function as expected.");
    }

    void defaultRegistrationsAreInOrder()
    {
        QStringList names;
        // Reads the names without running the registrations.
        for (const auto& registration : services::defaultRegistrations())
            names << registration.serviceName;
        QCOMPARE(names, (QStringList{"path lookup", "preference store", "URL opener"}));
    }

    void withoutAStoreObtainingFails()
    {
        services::clear();
        // The failure does not come out of this call: it sits in a future that is already
        // finished, and result() throws it.
        auto future = services::preferences();
        QVERIFY(future.isFinished());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, future.result());
    }

    void storeKeepsValuesAcrossInstances()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        {
            SettingsPreferenceStore store(path);
            QCOMPARE(store.getString(controllerAddressKey), std::nullopt);
            auto write = store.setString(controllerAddressKey, " 192.168.1.2 ");
            // The new value can be read before its write has finished. The blanks around it are
            // kept, here and in the file.
            QCOMPARE(store.getString(controllerAddressKey),
                     std::optional<QString>(" 192.168.1.2 "));
            // Waits for the write, so that the next instance finds the value in the file.
            write.waitForFinished();
        }
        SettingsPreferenceStore reopened(path);
        QCOMPARE(reopened.getString(controllerAddressKey), std::optional<QString>(" 192.168.1.2 "));
        reopened.setString(controllerAddressKey, "").waitForFinished();
        // Empty text is a stored value, distinct from nullopt, which means that nothing was
        // stored. A fresh instance shows that the file keeps the difference.
        QCOMPARE(SettingsPreferenceStore(path).getString(controllerAddressKey),
                 std::optional<QString>(""));
    }

    void failedWriteIsReportedAndLaterWritesStillWork()
    {
        QTemporaryDir dir;
        // A file where the store expects its folder: every sync fails.
        const QString blocker = dir.filePath("blocked");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path leads through a plain file as if it were a folder, so the folder cannot be
        // made, even by root.
        SettingsPreferenceStore store(blocker + "/preferences.ini");
        auto failed = store.setString(controllerAddressKey, "10.0.0.7");
        // The error travels in the future and is thrown by the wait, not by setString().
        QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, failed.waitForFinished());
        // Nothing behaves as if it had been stored.
        QCOMPARE(store.getString(controllerAddressKey), std::nullopt);

        const QString good = dir.filePath("preferences.ini");
        SettingsPreferenceStore other(good);
        other.setString(controllerAddressKey, "1").waitForFinished();
        // Writes the same key again: the later value must replace "1" in the file.
        other.setString(controllerAddressKey, "2").waitForFinished();
        QCOMPARE(SettingsPreferenceStore(good).getString(controllerAddressKey),
                 std::optional<QString>("2"));
    }
};

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
