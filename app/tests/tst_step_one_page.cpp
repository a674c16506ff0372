// The Setup Mode instructions screen.
#include "route/navigator.h"
#include "views/step_one_page.h"

#include <QSignalSpy>
#include <QtTest>

using namespace zel;

// Checks the wording and shape of the setup instructions, and that two calls to next() send two
// requests for the network list page through the shared Navigator.
class TestStepOnePage : public QObject
{
    Q_OBJECT

private slots:
    void instructionsAreExact()
    {
        const QString text = setupModeInstructions();
        QCOMPARE(text.size(), 545);
        QCOMPARE(text.count("\n\n"), 6);
        // The six breaks of two newlines give 12, so a stray single line break would raise this
        // count but not the one above.
        QCOMPARE(text.count('\n'), 12);
        QVERIFY(text.startsWith(
            "Make sure your irrigation controller is powered on. If the screen on "
            "the controller says \"Setup Mode\", tap the \"Next\" button below. \n\n"
            "If the screen"));
        QVERIFY(text.endsWith("\"Setup Mode\".\n\n5. Tap the \"Next\" button below."));
    }

    void nextAlwaysPushesTheNetworkList()
    {
        QSignalSpy pushes(Navigator::instance(), &Navigator::pushRequested);
        StepOnePageState state;
        state.next();
        state.next();
        QCOMPARE(pushes.count(), 2);
        QCOMPARE(pushes.at(1).at(0).toUrl(), QUrl("qrc:/ZelIrrigation/views/StepTwoPage.qml"));
    }
};

QTEST_GUILESS_MAIN(TestStepOnePage)
#include "tst_step_one_page.moc"
