// The smallest Qt Quick Controls Material program, built like the app: the yardstick that the
// start-up benchmark measures the app against.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/BareWindow/BareWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
