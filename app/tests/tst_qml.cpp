// Qt Quick Test entry: puts fakes in place of the platform services and lets the QML tests
// see what the fakes were asked.
#include "fake_lan.h"
#include "fake_network_actions.h"
#include "fakes/app_test_fixture.h"
#include "platform/masked_accessibility.h"

#include <QAccessible>
#include <QHostAddress>
#include <QPromise>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(ZelIrrigationPlugin)

class Setup : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QStringList openedUrls() const
    {
        return m_fixture ? m_fixture->urlOpener->opened : QStringList{};
    }
    Q_INVOKABLE QStringList unhandledErrors() const
    {
        return m_fixture ? m_fixture->unhandled : QStringList{};
    }
    Q_INVOKABLE QStringList launchedCommands() const
    {
        QStringList commands;
        if (m_fixture) {
            for (const auto& run : m_fixture->processLauncher->runs)
                commands << run.command;
        }
        return commands;
    }
    Q_INVOKABLE void storeAddress(const QString& text)
    {
        m_fixture->preferences->values.insert(QStringLiteral("ip"), text);
    }
    Q_INVOKABLE QVariant storedAddress() const
    {
        const auto stored = m_fixture->preferences->getString(QStringLiteral("ip"));
        return stored ? QVariant(*stored) : QVariant();
    }
    // What the store says at its first read: a damaged file replaced.
    Q_INVOKABLE void setStartNotice(const QString& text)
    {
        m_fixture->preferences->startNotice = text;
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
    // The next scans wait until answerHeldScan(); failScan() makes them fail with the scanner's
    // own message.
    Q_INVOKABLE void holdScan()
    {
        m_fixture->scanner = wifi_scan_desktop::FakeWifiScanDesktopPlatform::never();
        wifi_scan_desktop::WifiScanDesktopPlatform::setInstance(m_fixture->scanner);
    }
    Q_INVOKABLE void answerHeldScan(const QString& json)
    {
        m_fixture->scanner->answerPending(json);
    }
    Q_INVOKABLE void failScan(const QString& message)
    {
        m_fixture->scanner = wifi_scan_desktop::FakeWifiScanDesktopPlatform::failing(message);
        wifi_scan_desktop::WifiScanDesktopPlatform::setInstance(m_fixture->scanner);
    }
    // A WiFi password this PC keeps for a network.
    Q_INVOKABLE void setSavedPassword(const QString& ssid, const QString& password)
    {
        m_fixture->savedPasswords->set(ssid.toUtf8(), password);
    }
    // Every line the app printed: the screens' own and the unhandled errors.
    Q_INVOKABLE QStringList printedLines() const
    {
        return m_fixture ? m_fixture->diagnostics.console + m_fixture->diagnostics.unhandled
                         : QStringList{};
    }
    // The fake provisioner: answers from one or two controllers, a start that fails, and what
    // it was asked.
    Q_INVOKABLE void answerProvisioning(int controllers)
    {
        QList<wifi_enroll::ProvisioningResponse> answers{zel::testing::controllerResponse(
            {0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2}, {{192, 168, 1, 57}})};
        if (controllers > 1)
            answers << zel::testing::controllerResponse({0xaa, 0, 0, 0, 0, 2}, {{10, 0, 0, 2}});
        m_fixture->provisioning->respond(answers);
    }
    Q_INVOKABLE void failProvisioningStart(const QString& message)
    {
        m_fixture->provisioning->startFailure = message;
    }
    Q_INVOKABLE int provisioningStarts() const
    {
        return int(m_fixture->provisioning->requests.size());
    }
    Q_INVOKABLE int provisioningStops() const { return m_fixture->provisioning->stops; }
    // What the fake network source reports: "all well", "hidden" (on the unlisted network
    // "cellar"), "5 GHz" (with Ethernet carrying the broadcast) or nothing known; the screens read
    // it when they open.
    Q_INVOKABLE void setPcNetwork(const QString& state)
    {
        pc_network::NetworkSnapshot snapshot;
        if (state != QLatin1String("unknown")) {
            const pc_network::Adapter wifi{
                QStringLiteral("wlan0"), QStringLiteral("wlan0"), 3, {{0xC0A80114u, 24}}};
            snapshot.read = true;
            snapshot.firewall = pc_network::FirewallVerdict::open;
            snapshot.wifi = pc_network::WifiLink{wifi, true, "strong", 2437, false};
            snapshot.limitedBroadcastAdapter = wifi;
            // On a hidden network: the scan does not list it.
            if (state == QLatin1String("hidden"))
                snapshot.wifi->ssid = "cellar";
            if (state == QLatin1String("5 GHz")) {
                snapshot.wifi->frequencyMHz = 5180;
                snapshot.limitedBroadcastAdapter =
                    pc_network::Adapter{QStringLiteral("enp3s0"), QStringLiteral("enp3s0"), 2, {}};
            }
        }
        m_fixture->networkSource->set(snapshot);
    }
    // This PC can move to the 2.4 GHz access point of "strong" (the "5 GHz" network above); an
    // accepted move shows in the next snapshot.
    Q_INVOKABLE void offerBandMove()
    {
        auto actions = std::make_shared<pc_network::testing::FakeNetworkActions>();
        pc_network::WifiConnection wifi = pc_network::testing::homeOnFiveGHz();
        wifi.ssid = "strong";
        for (pc_network::HeardAccessPoint& heard : wifi.heard)
            heard.ssid = "strong";
        actions->connection = wifi;
        actions->onMove =
            [source = m_fixture->networkSource](const pc_network::HeardAccessPoint& accessPoint) {
                pc_network::NetworkSnapshot moved = source->read();
                moved.wifi->frequencyMHz = accessPoint.frequencyMHz;
                moved.limitedBroadcastAdapter = moved.wifi->adapter;
                source->set(moved);
            };
        m_actions = actions;
        zel::services::setNetworkActions(actions);
    }
    // The controller's network is in range; once joined, the next snapshot shows this PC on it
    // with an address beside the controller's.
    Q_INVOKABLE void offerApJoin()
    {
        auto actions = std::make_shared<pc_network::testing::FakeNetworkActions>();
        actions->connection = pc_network::testing::homeOnFiveGHz();
        actions->scan = pc_network::WifiScan{
            QStringLiteral("dev0"), {{QStringLiteral("ap/c"), "ZEL_RM318_Temp", 2412, 60}}};
        actions->joinAnswer = {
            {}, {QStringLiteral("dev0"), QStringLiteral("tmp"), QStringLiteral("act"), false}};
        actions->onJoin = [source = m_fixture->networkSource] {
            pc_network::NetworkSnapshot joined;
            joined.read = true;
            joined.wifi = pc_network::WifiLink{
                pc_network::Adapter{
                    QStringLiteral("wlan0"), QStringLiteral("wlan0"), 3, {{0xC0A8010A, 24}}},
                true, "ZEL_RM318_Temp", 2412, false};
            source->set(joined);
        };
        m_actions = actions;
        zel::services::setNetworkActions(actions);
    }
    Q_INVOKABLE QStringList networkActionCalls() const
    {
        return m_actions ? m_actions->calls() : QStringList{};
    }
    // The window's first frame, after which the home screen checks the stored address.
    Q_INVOKABLE void showFirstFrame() { m_fixture->window->reportFirstFrame(); }
    Q_INVOKABLE int pcNetworkReads() const { return m_fixture->networkSource->reads(); }
    Q_INVOKABLE void advanceClock(int seconds) { m_fixture->clock->advanceSeconds(seconds); }
    // The controller's hardware address as the guided setup stores it, and a controller with
    // that address serving HTTP on the fake LAN behind "Find controller".
    Q_INVOKABLE void storeBssid(const QString& text)
    {
        m_fixture->preferences->values.insert(QStringLiteral("bssid"), text);
    }
    Q_INVOKABLE void placeController(const QString& address)
    {
        const std::uint32_t host = QHostAddress(address).toIPv4Address();
        m_lan->hosts[host] = {0x24, 0x0a, 0xc4, 0x5e, 0x71, 0xa2};
        m_lan->webServers.insert(host);
    }
    // What an accessibility client is told of an item: its name, value and description, and
    // through its text interface the whole text, the word and line at the start, the character
    // after the first and before the end.
    Q_INVOKABLE QVariantMap accessibleTexts(QObject* item) const
    {
        QVariantMap told;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        if (!accessible)
            return told;
        told.insert(QStringLiteral("name"), accessible->text(QAccessible::Name));
        told.insert(QStringLiteral("value"), accessible->text(QAccessible::Value));
        told.insert(QStringLiteral("description"), accessible->text(QAccessible::Description));
        if (QAccessibleTextInterface* text = accessible->textInterface()) {
            const int count = text->characterCount();
            int start = 0;
            int end = 0;
            told.insert(QStringLiteral("text"), text->text(0, count));
            told.insert(QStringLiteral("word"),
                        text->textAtOffset(0, QAccessible::WordBoundary, &start, &end));
            told.insert(QStringLiteral("line"),
                        text->textAtOffset(0, QAccessible::LineBoundary, &start, &end));
            told.insert(QStringLiteral("after"),
                        text->textAfterOffset(0, QAccessible::CharBoundary, &start, &end));
            told.insert(QStringLiteral("before"),
                        text->textBeforeOffset(count, QAccessible::CharBoundary, &start, &end));
        }
        return told;
    }
    // An item as the accessibility tree shows it: its role, its name, and the names of every
    // node below it (a name said again there is announced twice).
    Q_INVOKABLE QVariantMap accessibleNode(QObject* item) const
    {
        QVariantMap node;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        if (!accessible)
            return node;
        node.insert(QStringLiteral("role"), int(accessible->role()));
        node.insert(QStringLiteral("name"), accessible->text(QAccessible::Name));
        QStringList inner;
        QList<QAccessibleInterface*> pending;
        for (int i = 0; i < accessible->childCount(); ++i)
            pending << accessible->child(i);
        while (!pending.isEmpty()) {
            QAccessibleInterface* child = pending.takeFirst();
            if (!child)
                continue;
            inner << child->text(QAccessible::Name);
            for (int i = 0; i < child->childCount(); ++i)
                pending << child->child(i);
        }
        node.insert(QStringLiteral("inner"), inner);
        return node;
    }
    // Text set as dictation software or a screen reader sets it.
    Q_INVOKABLE void setAccessibleValue(QObject* item, const QString& value)
    {
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item))
            accessible->setText(QAccessible::Value, value);
    }
    // Connections that reached the local web server that hostile network names point at.
    Q_INVOKABLE int webRequests() const { return m_webRequests; }
    Q_INVOKABLE void reset()
    {
        m_heldPreferences.reset();
        m_actions.reset();
        m_fixture.reset();
        m_fixture = std::make_unique<zel::testing::AppTestFixture>();
        // The fixture's LAN, behind both the search and the home screen's check.
        m_lan = m_fixture->lan;
        zel::services::setKernelViewLookup([](std::uint32_t) {
            const pc_network::Adapter ethernet =
                pc_network::testing::lanAdapter("eth0", 3, "192.168.1.10", 24);
            return pc_network::KernelView{ethernet, {ethernet}};
        });
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // As the app does: password fields are masked for accessibility clients.
        zel::installMaskedAccessibility();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("testHooks"), this);
        // One engine per test file, one server for them all; only inside the test's own network
        // namespace. Names with <img> and <a> point here.
        if (!m_webServer.isListening()) {
            connect(&m_webServer, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* connection = m_webServer.nextPendingConnection()) {
                    ++m_webRequests;
                    connection->deleteLater();
                }
            });
            if (!m_webServer.listen(QHostAddress::LocalHost, 8087))
                qFatal("The test's web server cannot listen on 127.0.0.1:8087");
        }
        reset();
    }

private:
    std::unique_ptr<zel::testing::AppTestFixture> m_fixture;
    std::shared_ptr<pc_network::testing::FakeLan> m_lan;
    std::shared_ptr<pc_network::testing::FakeNetworkActions> m_actions;
    std::shared_ptr<QPromise<std::shared_ptr<zel::PreferenceStore>>> m_heldPreferences;
    QTcpServer m_webServer;
    int m_webRequests = 0;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml, Setup)
#include "tst_qml.moc"
