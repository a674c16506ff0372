// Route names and the navigator.
#include "fakes/app_test_fixture.h"
#include "route/navigator.h"
#include "route/route.h"

#include <QSignalSpy>
#include <QtTest>

using namespace zel;

// Checks that controller() maps each known route name to its QML page and throws for anything
// else, and that the navigator turns a name into a pushRequested signal or an unhandled error. The
// navigator is one shared instance, so its tests watch it with a QSignalSpy created just before
// the pushes.
class TestRoute : public QObject
{
    Q_OBJECT

private slots:
    void knownNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::newRow("home") << "home"
                              << "qrc:/ZelIrrigation/views/HomePage.qml";
        QTest::newRow("one") << "one"
                             << "qrc:/ZelIrrigation/views/StepOnePage.qml";
        QTest::newRow("two") << "two"
                             << "qrc:/ZelIrrigation/views/StepTwoPage.qml";
        QTest::newRow("ap") << "ap"
                            << "qrc:/ZelIrrigation/views/ApPage.qml";
        QTest::newRow("settings") << "settings"
                                  << "qrc:/ZelIrrigation/views/SettingsPage.qml";
    }

    void knownNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, page);
        QCOMPARE(controller(name).page, QUrl(page));
    }

    void unknownNames_data()
    {
        QTest::addColumn<QString>("name");
        // Names must match exactly: no case folding, trimming or prefix matching. Empty and null
        // strings are refused in the same way.
        QTest::newRow("other case") << "Home";
        QTest::newRow("leading slash") << "/home";
        QTest::newRow("empty") << "";
        QTest::newRow("null") << QString();
        QTest::newRow("trailing blank") << "home ";
        QTest::newRow("prefix") << "hom";
    }

    void unknownNames()
    {
        QFETCH(QString, name);
        try {
            controller(name);
            // Reached only if controller() returns normally. An exception of another type is not
            // caught here.
            QFAIL("an unknown route name was accepted");
        } catch (const RouteNotFoundError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), "Error: This route does not exist");
        }
    }

    void navigatorReportsUnknownNameAndPushesNothing()
    {
        // The fixture collects the unhandled error that push reports instead of throwing to its
        // caller.
        testing::AppTestFixture fixture;
        QSignalSpy pushes(Navigator::instance(), &Navigator::pushRequested);
        Navigator::instance()->push("Home");
        QCOMPARE(pushes.count(), 0);
        QCOMPARE(fixture.unhandled,
                 QStringList{"Unhandled error: Error: This route does not exist"});
    }

    void navigatorPushesTheSameNameTwice()
    {
        QSignalSpy pushes(Navigator::instance(), &Navigator::pushRequested);
        Navigator::instance()->push("home");
        Navigator::instance()->push("home");
        QCOMPARE(pushes.count(), 2);
        // at(1) is the second signal and at(0) its first argument, the page's URL.
        QCOMPARE(pushes.at(1).at(0).toUrl(), QUrl("qrc:/ZelIrrigation/views/HomePage.qml"));
    }
};

QTEST_GUILESS_MAIN(TestRoute)
#include "tst_route.moc"
