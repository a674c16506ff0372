// The saved-password lookup against a mock NetworkManager on a private bus (run through
// run_with_private_bus.sh, which makes that bus the system bus of this process).
#include "saved_password.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <optional>

namespace {

// The mock NetworkManager for one row; it goes away with this object.
class MockNetworkManager
{
public:
    MockNetworkManager() = default;
    MockNetworkManager(const MockNetworkManager&) = delete;
    MockNetworkManager& operator=(const MockNetworkManager&) = delete;
    ~MockNetworkManager()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start()
    {
        m_process.setProgram(QStringLiteral(SYSTEM_PYTHON));
        m_process.setArguments({QStringLiteral(MOCK_NETWORK_MANAGER),
                                QStringLiteral(TEST_DATA "/nm_saved_passwords.json")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const bool answered = QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
            60000);
        return answered && m_process.readLine().trimmed() == "ready";
    }

private:
    QProcess m_process;
};

} // namespace

class TestSavedPasswordNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            QFAIL("run this test through run_with_private_bus.sh");
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }

    void lookup_data()
    {
        QTest::addColumn<QByteArray>("ssid");
        QTest::addColumn<std::optional<QString>>("expected");
        using Answer = std::optional<QString>;

        QTest::newRow("found") << QByteArray("HomeNet") << Answer("home-secret");
        QTest::newRow("two matching: the most recently used wins")
            << QByteArray("Twin") << Answer("newer-password");
        QTest::newRow("a name that is not UTF-8, by its bytes")
            << QByteArray::fromHex("436166e9") << Answer("latin1-cafe");
        QTest::newRow("its UTF-8 look-alike matches nothing")
            << QByteArray("Caf\xc3\xa9") << Answer();
        QTest::newRow("kept by an agent, none answering") << QByteArray("AgentNet") << Answer();
        QTest::newRow("permission denied") << QByteArray("LockedNet") << Answer();
        QTest::newRow("WPA3 only: no key the controller can use")
            << QByteArray("Wpa3Net") << Answer();
        QTest::newRow("another network only") << QByteArray("Elsewhere") << Answer();
        QTest::newRow("letter case counts") << QByteArray("homenet") << Answer();
    }

    void lookup()
    {
        QFETCH(QByteArray, ssid);
        QFETCH(std::optional<QString>, expected);
        MockNetworkManager mock;
        QVERIFY(mock.start());
        QCOMPARE(pc_network::systemSavedPasswordLookup()->passwordFor(ssid), expected);
    }

    // The mock answers only after 6 s: the lookup has given up long before.
    void hangingNetworkManagerIsGivenUp()
    {
        MockNetworkManager mock;
        QVERIFY(mock.start());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(pc_network::systemSavedPasswordLookup()->passwordFor("HangNet"),
                 std::optional<QString>());
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void noNetworkManager()
    {
        QCOMPARE(pc_network::systemSavedPasswordLookup()->passwordFor("HomeNet"),
                 std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestSavedPasswordNetworkManager)
#include "tst_saved_password_network_manager.moc"
