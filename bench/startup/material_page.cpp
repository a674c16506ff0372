// A Material page with a tool bar, a raised pane and a round button in a StackView, built like
// the app: the yardstick of what such a first screen costs on this Qt, without the app.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/MaterialPage/MaterialPage.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
