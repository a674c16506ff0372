// Entry point: registers the platform services, then opens the window on the home screen.
#include "app_identity.h"
#include "platform/console_output.h"
#include "platform/diagnostics.h"
#include "platform/masked_accessibility.h"
#include "platform/services.h"
#include "platform/single_instance.h"
#include "platform/unhandled_errors.h"
#include "platform/window_state.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <future>
#include <memory>

Q_IMPORT_QML_PLUGIN(ZelIrrigationPlugin)

namespace {

// An exception that escapes an event handler would otherwise end the process.
class Application final : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QGuiApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            zel::reportUnhandledException(error);
        } catch (...) {
            zel::reportUnhandledError(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

// Drawn from the SVG at build time at each size the platforms ask for: an SVG icon would load
// the SVG libraries before the first frame. Told that they are PNGs and not to guess, the reader
// loads no image plugin either. Decoded on a thread of its own while the QML loads: images, unlike
// pixmaps, may be made off the GUI thread.
QList<QImage> readWindowIconImages()
{
    QList<QImage> images;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QImageReader reader(
            QStringLiteral(":/ZelIrrigation/icons/zel-irrigation-control-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        images.append(reader.read());
    }
    return images;
}

QIcon windowIcon(const QList<QImage>& images)
{
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything prints: started from a console on Windows, the lines show there.
    zel::attachParentConsole();
    Application app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromUtf8(zel_common::appOrganizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(zel_common::appApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(zel_common::appVersion));
    // A second launch shows the running app instead.
    zel::SingleInstance instance(zel::singleInstanceName());
    if (instance.handOverOrListen())
        return 0;
    // Lets Wayland desktops match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(zel_common::appDesktopFileName));
    std::future<QList<QImage>> iconImages = std::async(std::launch::async, readWindowIconImages);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    zel::installDiagnostics();
    zel::installMaskedAccessibility();

    zel::services::registerAll(zel::services::allRegistrations());

    // A plain engine: the application engine's file selector would look for each QML file again
    // under folders the app never has, on the road to the first frame, and its translators have
    // nothing to translate in an English-only app.
    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&engine, &QQmlEngine::exit, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ZelIrrigation/Main.qml")));
    // Made after the engine: the window goes before the engine that made it.
    const std::unique_ptr<QObject> root(component.create());
    if (!root) {
        for (const QQmlError& error : component.errors())
            qWarning().noquote() << error.toString();
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window)
        return 1;
    // As the application engine does: incubation paced by the window's frames.
    if (!engine.incubationController())
        engine.setIncubationController(window->incubationController());
    // Before the window is shown: it takes the icon when it is made.
    QGuiApplication::setWindowIcon(windowIcon(iconImages.get()));
    // The window shows where it was left; a store that cannot be had costs only that.
    std::shared_ptr<zel::PreferenceStore> store;
    zel::guarded([&store] {
        const QFuture<std::shared_ptr<zel::PreferenceStore>> stores = zel::services::preferences();
        if (stores.isFinished() && stores.resultCount() > 0)
            store = stores.result();
    });
    zel::showWithKeptGeometry(*window, store);
    QObject::connect(&instance, &zel::SingleInstance::activationRequested, window, [window] {
        if (window->windowStates().testFlag(Qt::WindowMinimized))
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    });
    // The home screen looks at the controller after the first frame and when the window comes
    // back; a missing service only costs that.
    zel::guarded([window] { zel::watchWindow(*zel::services::windowActivity(), *window); });
    return app.exec();
}
