// The saved-password lookup against a mock NetworkManager on a private bus (run through
// run_with_private_bus.sh, which makes that bus the system bus of this process).
#include "mock_network_manager_process.h"
#include "saved_password.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QtTest>

#include <optional>

// Runs the system's saved-password lookup against a mock NetworkManager process that is given one
// JSON file of saved networks. A network is asked for by the raw bytes of its name, and an empty
// optional means there is no usable password. Each mock lives inside one test function, so every
// data row starts with a fresh one. Two further tests cover a mock that answers too late and a bus
// where none was started.
class TestSavedPasswordNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without this variable systemBus() would reach the machine's own bus, and the answers
        // would depend on what is saved there.
        if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            QFAIL("run this test through run_with_private_bus.sh");
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }

    void lookup_data()
    {
        QTest::addColumn<QByteArray>("ssid");
        // The optional keeps "no password" apart from a password that is an empty string.
        QTest::addColumn<std::optional<QString>>("expected");
        using Answer = std::optional<QString>;

        QTest::newRow("found") << QByteArray("HomeNet") << Answer("home-secret");
        QTest::newRow("two matching: the most recently used wins")
            << QByteArray("Twin") << Answer("newer-password");
        // These bytes are "Caf" and a lone e9, which is é in Latin-1 but not valid UTF-8. The next
        // row spells é as c3 a9: five bytes against four, so no match.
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
        QTest::newRow("a number for a key (int32 12345678)") << QByteArray("NumberNet") << Answer();
        QTest::newRow("a key with an escape sequence") << QByteArray("ControlNet") << Answer();
    }

    void lookup()
    {
        QFETCH(QByteArray, ssid);
        QFETCH(std::optional<QString>, expected);
        zel_testing::MockNetworkManager mock;
        QVERIFY(mock.start({QStringLiteral(TEST_DATA "/nm_saved_passwords.json")}).isEmpty());
        QCOMPARE(pc_network::systemSavedPasswordLookup()->passwordFor(ssid), expected);
    }

    // The mock answers only after 6 s: the lookup has given up long before.
    void hangingNetworkManagerIsGivenUp()
    {
        zel_testing::MockNetworkManager mock;
        QVERIFY(mock.start({QStringLiteral(TEST_DATA "/nm_saved_passwords.json")}).isEmpty());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(pc_network::systemSavedPasswordLookup()->passwordFor("HangNet"),
                 std::optional<QString>());
        // passwordFor() blocks, so this measures the whole wait. An empty answer that came only
        // after the mock's 6 s would pass the comparison above but fail here.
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
