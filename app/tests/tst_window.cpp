// The window's shortcuts and where it opens: going back only from a pushed screen with no
// dialog open, Ctrl+Q closing the window, and the remembered geometry restored only where a
// connected screen still shows it.
#include "fakes/app_test_fixture.h"
#include "platform/window_state.h"
#include "route/navigator.h"
#include "route/window_shortcuts.h"

#include <QSignalSpy>
#include <QtTest>

using namespace zel;

Q_DECLARE_METATYPE(std::optional<zel::WindowGeometry>)

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void backOnlyFromAPushedScreenWithoutADialog_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<bool>("pops");
        QTest::newRow("home screen") << 1 << false << false;
        QTest::newRow("no screen yet") << 0 << false << false;
        QTest::newRow("pushed screen") << 2 << false << true;
        QTest::newRow("deeper screen") << 3 << false << true;
        QTest::newRow("pushed screen, dialog open") << 2 << true << false;
        QTest::newRow("home screen, dialog open") << 1 << true << false;
    }

    void backOnlyFromAPushedScreenWithoutADialog()
    {
        QFETCH(int, depth);
        QFETCH(bool, dialogOpen);
        QFETCH(bool, pops);
        WindowShortcuts shortcuts;
        shortcuts.setDepth(depth);
        shortcuts.setDialogOpen(dialogOpen);
        QCOMPARE(shortcuts.canGoBack(), pops);
        QSignalSpy popped(Navigator::instance(), &Navigator::popRequested);
        shortcuts.back();
        QCOMPARE(popped.size(), pops ? 1 : 0);
    }

    void quitClosesTheWindow()
    {
        WindowShortcuts shortcuts;
        shortcuts.setDialogOpen(true);
        QSignalSpy close(&shortcuts, &WindowShortcuts::closeRequested);
        QSignalSpy popped(Navigator::instance(), &Navigator::popRequested);
        shortcuts.quit();
        QCOMPARE(close.size(), 1);
        QCOMPARE(popped.size(), 0);
    }

    void placement_data()
    {
        QTest::addColumn<std::optional<WindowGeometry>>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<WindowGeometry>("placed");

        const QRect laptop(0, 0, 1920, 1080);
        const QRect primaryArea(0, 0, 1920, 1040); // less the task bar
        const QRect external(1920, 0, 2560, 1440);
        const WindowGeometry centred{QRect(750, 140, 420, 760), false};
        const WindowGeometry onLaptop{QRect(100, 80, 500, 800), false};
        const WindowGeometry onExternal{QRect(2400, 200, 800, 1000), true};

        QTest::newRow("nothing saved")
            << std::optional<WindowGeometry>() << QList{laptop} << centred;
        QTest::newRow("present") << std::optional(onLaptop) << QList{laptop} << onLaptop;
        QTest::newRow("present on the second screen, maximised")
            << std::optional(onExternal) << QList{laptop, external} << onExternal;
        QTest::newRow("screen removed") << std::optional(onExternal) << QList{laptop} << centred;
        QTest::newRow("screen resized smaller")
            << std::optional(onExternal) << QList{laptop, QRect(1920, 0, 1280, 1024)} << centred;
        QTest::newRow("screen moved to the left")
            << std::optional(onExternal) << QList{laptop, QRect(-2560, 0, 2560, 1440)} << centred;
        QTest::newRow("partly off the screen")
            << std::optional(WindowGeometry{QRect(1700, 100, 420, 760), false}) << QList{laptop}
            << centred;
        QTest::newRow("empty saved size")
            << std::optional(WindowGeometry{QRect(100, 100, 0, 0), false}) << QList{laptop}
            << centred;
        Q_UNUSED(primaryArea);
    }

    void placement()
    {
        QFETCH(std::optional<WindowGeometry>, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(WindowGeometry, placed);
        QCOMPARE(placeWindow(saved, screens, QRect(0, 0, 1920, 1040)), placed);
    }

    void defaultSizeFitsASmallScreen()
    {
        const WindowGeometry placed =
            placeWindow(std::nullopt, {QRect(0, 0, 800, 600)}, QRect(0, 0, 800, 560));
        QCOMPARE(placed.normal, QRect(190, 0, 420, 560));
    }

    // Stored beside the controller's address, which stays as it was.
    void geometryRoundTripsThroughTheStore()
    {
        testing::AppTestFixture fixture;
        fixture.preferences->values.insert(controllerAddressKey, QStringLiteral("192.168.1.57"));
        QCOMPARE(storedWindowGeometry(*fixture.preferences), std::nullopt);
        const WindowGeometry geometry{QRect(-300, 40, 640, 900), true};
        storeWindowGeometry(*fixture.preferences, geometry);
        QCOMPARE(storedWindowGeometry(*fixture.preferences), std::optional(geometry));
        QCOMPARE(fixture.preferences->values.value(controllerAddressKey), "192.168.1.57");

        fixture.preferences->values.insert(QStringLiteral("window/width"), QStringLiteral("wide"));
        QCOMPARE(storedWindowGeometry(*fixture.preferences), std::nullopt);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
