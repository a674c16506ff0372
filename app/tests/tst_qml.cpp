// Qt Quick Test entry: puts fakes in place of the platform services and lets the QML tests
// see what the fakes were asked.
#include "fakes/app_test_fixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(ZelIrrigationPlugin)

class Setup : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QStringList openedUrls() const { return m_fixture ? m_fixture->urlOpener->opened : QStringList{}; }
    Q_INVOKABLE QStringList unhandledErrors() const { return m_fixture ? m_fixture->unhandled : QStringList{}; }
    Q_INVOKABLE void reset()
    {
        m_fixture.reset();
        m_fixture = std::make_unique<zel::testing::AppTestFixture>();
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("testHooks"), this);
        reset();
    }

private:
    std::unique_ptr<zel::testing::AppTestFixture> m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml, Setup)
#include "tst_qml.moc"
