// Remembering the window's place.
#include "window_state.h"

#include "unhandled_errors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace zel {

namespace {

const QString xKey = QStringLiteral("window/x");
const QString yKey = QStringLiteral("window/y");
const QString widthKey = QStringLiteral("window/width");
const QString heightKey = QStringLiteral("window/height");
const QString maximizedKey = QStringLiteral("window/maximized");

std::optional<int> storedInt(const PreferenceStore& store, const QString& key)
{
    const std::optional<QString> text = store.getString(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

WindowGeometry placeWindow(const std::optional<WindowGeometry>& saved, const QList<QRect>& screens,
                           const QRect& primaryAvailable)
{
    if (saved && saved->normal.isValid()) {
        for (const QRect& screen : screens) {
            if (screen.contains(saved->normal))
                return *saved;
        }
    }
    const QSize size = defaultWindowSize.boundedTo(primaryAvailable.size());
    QRect centred(QPoint(0, 0), size);
    centred.moveCenter(primaryAvailable.center());
    return {centred, false};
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
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect(0, 0, 1280, 800);
    const WindowGeometry placed =
        placeWindow(store ? storedWindowGeometry(*store) : std::nullopt, screens, primaryArea);
    window.setGeometry(placed.normal);
    if (placed.maximized)
        window.showMaximized();
    else
        window.show();
    if (!store)
        return;

    // While maximised the window's geometry is the screen's: the last normal one is kept aside.
    auto last = std::make_shared<WindowGeometry>(placed);
    QWindow* watched = &window;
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
