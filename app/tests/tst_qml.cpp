// Qt Quick Test entry: puts fakes in place of the platform services and lets the QML tests
// see what the fakes were asked.
#include "fakes/app_test_fixture.h"

#include <QPromise>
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
    Q_INVOKABLE QStringList launchedCommands() const
    {
        QStringList commands;
        if (m_fixture) {
            for (const auto& run : m_fixture->processLauncher->runs)
                commands << run.command;
        }
        return commands;
    }
    Q_INVOKABLE void storeAddress(const QString& text) { m_fixture->preferences->values.insert(QStringLiteral("ip"), text); }
    Q_INVOKABLE QVariant storedAddress() const
    {
        const auto stored = m_fixture->preferences->getString(QStringLiteral("ip"));
        return stored ? QVariant(*stored) : QVariant();
    }
    // Holds the preference store back until releasePreferences(), to see a screen's reading state.
    Q_INVOKABLE void holdPreferences()
    {
        auto promise = std::make_shared<QPromise<std::shared_ptr<zel::PreferenceStore>>>();
        promise->start();
        m_heldPreferences = promise;
        zel::services::setPreferenceStoreProvider([promise] { return promise->future(); });
    }
    Q_INVOKABLE void releasePreferences()
    {
        m_heldPreferences->addResult(m_fixture->preferences);
        m_heldPreferences->finish();
    }
    Q_INVOKABLE void setScanAnswer(const QString& json) { m_fixture->setScanAnswer(json); }
    Q_INVOKABLE void reset()
    {
        m_heldPreferences.reset();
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
    std::shared_ptr<QPromise<std::shared_ptr<zel::PreferenceStore>>> m_heldPreferences;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml, Setup)
#include "tst_qml.moc"
