// The window's shortcuts and where it opens: going back only where a back button is shown and no
// dialog is open, Ctrl+Q closing the window, a first window and its smallest size that fit any
// screen at any scale, and the remembered geometry restored only where a connected screen still
// shows it.
#include "fakes/app_test_fixture.h"
#include "platform/window_state.h"
#include "route/navigator.h"
#include "route/window_shortcuts.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace zel;

Q_DECLARE_METATYPE(std::optional<zel::WindowGeometry>)

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void backOnlyWhereTheBackButtonIsShown_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<bool>("backShown");
        QTest::addColumn<bool>("pops");
        QTest::newRow("home screen") << 1 << false << false << false;
        QTest::newRow("no screen yet") << 0 << false << false << false;
        QTest::newRow("pushed screen") << 2 << false << true << true;
        QTest::newRow("deeper screen") << 3 << false << true << true;
        QTest::newRow("pushed screen, dialog open") << 2 << true << true << false;
        QTest::newRow("home screen, dialog open") << 1 << true << false << false;
        // "OK" after a setup pushes a home screen over the setup's screens.
        QTest::newRow("home screen above a setup") << 5 << false << false << false;
        QTest::newRow("a screen still reading, its bar hidden") << 2 << false << false << false;
    }

    void backOnlyWhereTheBackButtonIsShown()
    {
        QFETCH(int, depth);
        QFETCH(bool, dialogOpen);
        QFETCH(bool, backShown);
        QFETCH(bool, pops);
        WindowShortcuts shortcuts;
        shortcuts.setDepth(depth);
        shortcuts.setDialogOpen(dialogOpen);
        shortcuts.setBackButtonShown(backShown);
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
        const QRect external(1920, 0, 2560, 1440);
        // Centred on the primary's area (less its task bar) with the assumed frame around it.
        const WindowGeometry centred{QRect(750, 156, 420, 760), false};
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
    }

    void placement()
    {
        QFETCH(std::optional<WindowGeometry>, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(WindowGeometry, placed);
        QList<ScreenArea> areas;
        for (const QRect& screen : screens)
            areas << ScreenArea{screen, screen};
        const ScreenArea primary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
        QCOMPARE(placeWindow(saved, areas, primary, assumedFrameMargins), placed);
    }

    // A first start on screens as they come, each as Qt sees it: its pixels divided by its scale,
    // less its panel. The window's smallest size and its first place keep the whole frame, title
    // bar included, inside the available area; the screens scroll what does not fit.
    void firstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QMargins>("panels"); // in pixels, on each side
        QTest::addColumn<QMargins>("frame"); // the window manager's, in Qt's pixels
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("first");

        const QMargins none;
        const QMargins assumed = assumedFrameMargins;
        QTest::newRow("1024x768") << QSize(1024, 768) << 1.0 << none << assumed << QSize(360, 600)
                                  << QRect(302, 40, 420, 720);
        QTest::newRow("1366x768, a top panel")
            << QSize(1366, 768) << 1.0 << QMargins(0, 32, 0, 0) << assumed << QSize(360, 600)
            << QRect(473, 72, 420, 688);
        QTest::newRow("1366x768, a task bar, a thin frame")
            << QSize(1366, 768) << 1.0 << QMargins(0, 0, 0, 40) << QMargins(1, 30, 1, 1)
            << QSize(360, 600) << QRect(473, 30, 420, 697);
        QTest::newRow("1280x720 at 1.25") << QSize(1280, 720) << 1.25 << none << assumed
                                          << QSize(360, 528) << QRect(302, 40, 420, 528);
        QTest::newRow("1280x720 at 1.5") << QSize(1280, 720) << 1.5 << none << assumed
                                         << QSize(360, 432) << QRect(216, 40, 420, 432);
        QTest::newRow("1024x768 at 1.5") << QSize(1024, 768) << 1.5 << none << assumed
                                         << QSize(360, 464) << QRect(131, 40, 420, 464);
        QTest::newRow("3840x2160 at 2, a task bar")
            << QSize(3840, 2160) << 2.0 << QMargins(0, 0, 0, 80) << assumed << QSize(360, 600)
            << QRect(750, 156, 420, 760);
        QTest::newRow("narrower than the screens") << QSize(320, 240) << 1.0 << none << assumed
                                                   << QSize(304, 192) << QRect(8, 40, 304, 192);
        QTest::newRow("no window manager") << QSize(1024, 768) << 1.5 << none << QMargins()
                                           << QSize(360, 512) << QRect(131, 0, 420, 512);
    }

    void firstWindowFitsTheScreen()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(QMargins, panels);
        QFETCH(QMargins, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, first);

        // As Qt rounds: never a pixel more than the screen has.
        const auto logical = [scale](int value) { return int(value / scale); };
        const QRect geometry(0, 0, logical(pixels.width()), logical(pixels.height()));
        const QRect available =
            geometry.adjusted(logical(panels.left()), logical(panels.top()),
                              -logical(panels.right()), -logical(panels.bottom()));
        const ScreenArea screen{geometry, available};

        QCOMPARE(minimumWindowSize(available, frame), minimum);
        const WindowGeometry placed = placeWindow(std::nullopt, {screen}, screen, frame);
        QCOMPARE(placed, (WindowGeometry{first, false}));
        QVERIFY(placed.normal.size().width() >= minimum.width());
        QVERIFY(placed.normal.size().height() >= minimum.height());
        QVERIFY2(available.contains(placed.normal.marginsAdded(frame)),
                 qPrintable(QStringLiteral("frame outside the available area")));
        // What was left there fits too: the next start restores it.
        QCOMPARE(placeWindow(placed, {screen}, screen, frame), placed);
    }

    // The stored numbers are outside input: huge or negative ones give no place on a screen
    // (and no overflow on the way there); the window opens at its first place.
    void storedGeometryIsHeldToSaneNumbers_data()
    {
        QTest::addColumn<QStringList>("stored"); // x, y, width, height
        QTest::addColumn<bool>("readable");
        const QString max = QString::number(std::numeric_limits<int>::max());
        const QString min = QString::number(std::numeric_limits<int>::min());
        QTest::newRow("near INT_MAX") << QStringList{max, max, max, max} << true;
        QTest::newRow("INT_MAX size at the origin") << QStringList{"0", "0", max, max} << true;
        QTest::newRow("INT_MIN place") << QStringList{min, min, "420", "760"} << true;
        QTest::newRow("past int") << QStringList{"99999999999", "0", "420", "760"} << false;
        QTest::newRow("negative size") << QStringList{"10", "10", "-420", "760"} << false;
        QTest::newRow("zero height") << QStringList{"10", "10", "420", "0"} << false;
    }

    void storedGeometryIsHeldToSaneNumbers()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, readable);
        testing::AppTestFixture fixture;
        const QStringList keys{"window/x", "window/y", "window/width", "window/height"};
        for (int i = 0; i < keys.size(); ++i)
            fixture.preferences->values.insert(keys.at(i), stored.at(i));
        const std::optional<WindowGeometry> geometry = storedWindowGeometry(*fixture.preferences);
        QCOMPARE(geometry.has_value(), readable);
        const ScreenArea screen{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
        QCOMPARE(placeWindow(geometry, {screen}, screen, assumedFrameMargins),
                 placeWindow(std::nullopt, {screen}, screen, assumedFrameMargins));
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
