// Remembering the window's place, and fitting it to the screen.
#include "window_state.h"

#include "unhandled_errors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace zel {

namespace {

const QString xKey = QStringLiteral("window/x");
const QString yKey = QStringLiteral("window/y");
const QString widthKey = QStringLiteral("window/width");
const QString heightKey = QStringLiteral("window/height");
const QString maximizedKey = QStringLiteral("window/maximized");

// Far beyond any desktop, and far enough from INT_MAX that a rectangle's edges and centre
// cannot overflow.
constexpr int storedLimit = 1 << 20;

std::optional<int> storedInt(const PreferenceStore& store, const QString& key)
{
    const std::optional<QString> text = store.getString(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional(std::clamp(value, -storedLimit, storedLimit)) : std::nullopt;
}

QSize frameExtent(const QMargins& frame)
{
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

ScreenArea areaOf(const QScreen& screen)
{
    return {screen.geometry(), screen.availableGeometry()};
}

ScreenArea primaryArea()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect fallback(0, 0, 1280, 800);
    return primary ? areaOf(*primary) : ScreenArea{fallback, fallback};
}

QList<ScreenArea> connectedScreens()
{
    QList<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << areaOf(*screen);
    return screens;
}

// Known once the window manager has framed the shown window; never known without one.
QMargins knownFrame(const QWindow& window)
{
    const QMargins real = window.frameMargins();
    return real.isNull() ? assumedFrameMargins : real;
}

QRect availableFor(const QWindow& window)
{
    const QScreen* screen = window.screen();
    return screen ? screen->availableGeometry() : primaryArea().available;
}

void fitMinimum(QWindow& window)
{
    window.setMinimumSize(minimumWindowSize(availableFor(window), knownFrame(window)));
}

} // namespace

QSize minimumWindowSize(const QRect& available, const QMargins& frame)
{
    const QSize room = (available.size() - frameExtent(frame)).expandedTo(QSize(1, 1));
    return wishedMinimumWindowSize.boundedTo(room);
}

WindowGeometry placeWindow(const std::optional<WindowGeometry>& saved,
                           const QList<ScreenArea>& screens, const ScreenArea& primary,
                           const QMargins& frame)
{
    if (saved && saved->normal.isValid()) {
        for (const ScreenArea& screen : screens) {
            if (screen.geometry.contains(saved->normal))
                return *saved;
        }
    }
    const QRect& area = primary.available;
    const QSize extent = frameExtent(frame);
    const QSize room = (area.size() - extent).expandedTo(QSize(1, 1));
    const QSize size = defaultWindowSize.boundedTo(room).expandedTo(minimumWindowSize(area, frame));
    // Centred as a whole, frame included, and never above or left of the area: the title bar
    // is where the user can take hold of the window.
    const int frameX = area.x() + std::max(0, (area.width() - size.width() - extent.width()) / 2);
    const int frameY =
        area.y() + std::max(0, (area.height() - size.height() - extent.height()) / 2);
    return {QRect(QPoint(frameX + frame.left(), frameY + frame.top()), size), false};
}

std::optional<WindowGeometry> storedWindowGeometry(const PreferenceStore& store)
{
    const auto x = storedInt(store, xKey);
    const auto y = storedInt(store, yKey);
    const auto width = storedInt(store, widthKey);
    const auto height = storedInt(store, heightKey);
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return WindowGeometry{QRect(*x, *y, *width, *height),
                          store.getString(maximizedKey) == QStringLiteral("true")};
}

void storeWindowGeometry(PreferenceStore& store, const WindowGeometry& geometry)
{
    reportFailures(store.setString(xKey, QString::number(geometry.normal.x())));
    reportFailures(store.setString(yKey, QString::number(geometry.normal.y())));
    reportFailures(store.setString(widthKey, QString::number(geometry.normal.width())));
    reportFailures(store.setString(heightKey, QString::number(geometry.normal.height())));
    reportFailures(store.setString(maximizedKey, geometry.maximized ? QStringLiteral("true")
                                                                    : QStringLiteral("false")));
}

void showWithKeptGeometry(QWindow& window, std::shared_ptr<PreferenceStore> store)
{
    const std::optional<WindowGeometry> saved = store ? storedWindowGeometry(*store) : std::nullopt;
    const WindowGeometry placed =
        placeWindow(saved, connectedScreens(), primaryArea(), assumedFrameMargins);
    const bool restored = saved && placed == *saved;
    QWindow* watched = &window;
    fitMinimum(window);
    QObject::connect(&window, &QWindow::screenChanged, &window,
                     [watched](QScreen*) { fitMinimum(*watched); });
    window.setGeometry(placed.normal);
    if (placed.maximized)
        window.showMaximized();
    else
        window.show();

    // The window manager frames the window some time after it is shown, and only then says how
    // large the frame is: the minimum follows it, and a first place whose frame would leave the
    // screen's available area (its title bar above the top) is made again with it.
    auto* frameWatch = new QTimer(&window);
    frameWatch->setInterval(50);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(frameWatch, &QTimer::timeout, &window, [watched, frameWatch, ticks, restored] {
        const QMargins frame = watched->frameMargins();
        if (frame.isNull() && ++*ticks < 40)
            return;
        frameWatch->stop();
        frameWatch->deleteLater();
        if (frame.isNull())
            return;
        fitMinimum(*watched);
        if (restored || watched->windowStates() != Qt::WindowNoState
            || availableFor(*watched).contains(watched->frameGeometry()))
            return;
        ScreenArea area = primaryArea();
        if (const QScreen* screen = watched->screen())
            area = areaOf(*screen);
        watched->setGeometry(placeWindow(std::nullopt, {}, area, frame).normal);
    });
    frameWatch->start();
    if (!store)
        return;

    // While maximised the window's geometry is the screen's: the last normal one is kept aside.
    auto last = std::make_shared<WindowGeometry>(placed);
    const auto track = [last, watched] {
        last->maximized = watched->windowStates().testFlag(Qt::WindowMaximized);
        if (watched->windowStates() == Qt::WindowNoState && watched->isVisible())
            last->normal = watched->geometry();
    };
    QObject::connect(&window, &QWindow::xChanged, &window, track);
    QObject::connect(&window, &QWindow::yChanged, &window, track);
    QObject::connect(&window, &QWindow::widthChanged, &window, track);
    QObject::connect(&window, &QWindow::heightChanged, &window, track);
    QObject::connect(&window, &QWindow::windowStateChanged, &window, track);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &window,
                     [last, store] { guarded([&] { storeWindowGeometry(*store, *last); }); });
}

} // namespace zel
