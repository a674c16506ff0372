// Entry point: registers the platform services, then opens the window on the home screen.
#include "platform/console_output.h"
#include "platform/diagnostics.h"
#include "platform/masked_accessibility.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QQuickStyle>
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

} // namespace

int main(int argc, char* argv[])
{
    // Before anything prints: started from a console on Windows, the lines show there.
    zel::attachParentConsole();
    Application app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL Irrigation Control"));
    // Lets Wayland desktops match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zel-irrigation-control"));
    QGuiApplication::setWindowIcon(
        QIcon(QStringLiteral(":/ZelIrrigation/icons/zel-irrigation-control.svg")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    zel::installDiagnostics();
    zel::installMaskedAccessibility();

    zel::services::registerAll(zel::services::allRegistrations());

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/ZelIrrigation/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    // The home screen looks at the controller after the first frame and when the window comes
    // back; a missing service only costs that.
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()))
        zel::guarded([window] { zel::watchWindow(*zel::services::windowActivity(), *window); });
    return app.exec();
}
