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
#include <QImageReader>
#include <QLocale>
#include <QPixmap>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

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
// loads no image plugin either.
QIcon windowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QImageReader reader(
            QStringLiteral(":/ZelIrrigation/icons/zel-irrigation-control-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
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
    QGuiApplication::setWindowIcon(windowIcon());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    zel::installDiagnostics();
    zel::installMaskedAccessibility();

    zel::services::registerAll(zel::services::allRegistrations());

    QQmlApplicationEngine engine;
    // The app keeps no per-platform variants of its QML files: without the file selector, no file
    // is looked for again under folders that never exist.
    for (QQmlAbstractUrlInterceptor* interceptor : engine.urlInterceptors())
        engine.removeUrlInterceptor(interceptor);
    engine.load(QUrl(QStringLiteral("qrc:/ZelIrrigation/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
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
