// wifi-enroll and the provisioning library against the controller simulator, inside a network
// namespace of the test's own (scripts/netns-run): the simulator must decode exactly what was
// sent, and the tool must print the simulator's answer.
#include "datagram_flood.h"
#include "provisioner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace {

const QString toolPath = QStringLiteral(WIFI_ENROLL_TOOL);
const QString simulatorPath = QStringLiteral(CONTROLLER_SIMULATOR);
// Bounds the waits for the tool and for the simulator, so that a process that hangs fails the test
// instead of blocking it.
constexpr int processTimeoutMs = 60'000;

// A controller simulator process that has bound its port.
class Simulator
{
public:
    // The caller's options come first and a 60 s limit is added to them, so a simulator that
    // receives nothing ends by itself.
    explicit Simulator(const QStringList& options)
    {
        m_process.setProgram(simulatorPath);
        m_process.setArguments(options
                               + QStringList{QStringLiteral("--timeout"), QStringLiteral("60")});
        m_process.start();
        // The steps run left to right: the line is read only after output has arrived. Sending
        // before "ready" could miss a simulator that has not bound its port yet.
        m_ready = m_process.waitForStarted() && m_process.waitForReadyRead(processTimeoutMs)
                  && m_process.readLine().trimmed() == "ready";
    }
    // Reached with the process still running when a check failed before finish(). It is killed and
    // waited for, so that it does not live on into the next test.
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool isReady() const { return m_ready; }
    // True only if the simulator ended by itself with exit code 0.
    bool finish()
    {
        // The event loop of a QTRY may already have seen it end.
        const bool finished = m_process.state() == QProcess::NotRunning
                              || m_process.waitForFinished(processTimeoutMs);
        return finished && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    // The constructor has already read the "ready" line, so only what follows it is left. Call
    // this after finish(), or the output may be incomplete; a second call returns only what came
    // since.
    QByteArray output() { return m_process.readAllStandardOutput().trimmed(); }

private:
    QProcess m_process;
    bool m_ready = false;
};

// The simulator prints the bytes as hex, so "garden" is expected as 67617264656e. The BSSID is all
// zeros because no request in these tests names one.
QByteArray decodedLine(const QString& ssid, const QString& password)
{
    return "decoded ssid=" + ssid.toUtf8().toHex() + " password=" + password.toUtf8().toHex()
           + " bssid=00:00:00:00:00:00";
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void toolProvisionsSimulator_data();
    void toolProvisionsSimulator();
    void twoControllersGiveTwoResponsesInOrder();
    void timeoutHoldsUnderFlood();
};

void TestEndToEnd::toolProvisionsSimulator_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("simulatorOptions");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("ascii") << "garden"
                           << "12345678"
                           << QStringList{"--bssid", "a1:b2:c3:d4:e5:f6", "--ip", "192.168.1.50"}
                           << QByteArray("bssid=a1:b2:c3:d4:e5:f6, ip=192.168.1.50");
    // Here bytes and characters differ: the 13 characters of this SSID are 17 bytes in UTF-8, and
    // the hex comparison shows whether each arrived.
    QTest::newRow("utf-8 ssid") << QStringLiteral("Caf\u00e9 G\u00e4rten \u6c34")
                                << "s\u00e9cret-pass"
                                << QStringList{"--bssid", "02:00:00:00:00:07", "--ip", "10.0.0.7"}
                                << QByteArray("bssid=02:00:00:00:00:07, ip=10.0.0.7");
    // Neither --ip nor --no-ip is given, so the expected address is the one that the simulator
    // answers with by default.
    QTest::newRow("32-byte ssid, 64-byte password")
        << QString(32, 'S') << QString(64, 'p') << QStringList{"--bssid", "0a:0b:0c:0d:0e:0f"}
        << QByteArray("bssid=0a:0b:0c:0d:0e:0f, ip=192.168.1.57");
    // With --no-ip the answer carries no address, and the printed line must leave out the "ip="
    // part altogether.
    QTest::newRow("empty ssid, 8-byte password, no address")
        << QString() << "12345678" << QStringList{"--bssid", "ff:ee:dd:cc:bb:aa", "--no-ip"}
        << QByteArray("bssid=ff:ee:dd:cc:bb:aa");
}

void TestEndToEnd::toolProvisionsSimulator()
{
    QFETCH(QString, ssid);
    QFETCH(QString, password);
    QFETCH(QStringList, simulatorOptions);
    QFETCH(QByteArray, printed);

    Simulator simulator(simulatorOptions);
    QVERIFY(simulator.isReady());

    QProcess tool;
    tool.start(toolPath, {"provision", "--ssid", ssid, "--timeout", "60"});
    QVERIFY(tool.waitForStarted());
    // The line break ends the password and is not part of it: decodedLine() below expects the
    // password without it.
    tool.write(password.toUtf8() + "\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(processTimeoutMs));
    const QByteArray log = tool.readAllStandardError();
    QVERIFY2(tool.exitCode() == 0, log.constData());
    QCOMPARE(tool.readAllStandardOutput().trimmed(), printed);
    QVERIFY(log.contains("[INFO] Provisioning started"));

    // The simulator must have ended before its output is read, so that the decoded line is
    // complete.
    QVERIFY(simulator.finish());
    QCOMPARE(simulator.output(), decodedLine(ssid, password));
}

void TestEndToEnd::twoControllersGiveTwoResponsesInOrder()
{
    // This test drives the library in its own process, because the tool's single run would not
    // show a second response.
    auto provisioner = wifi_enroll::Provisioner::espTouch();
    QStringList responses;
    provisioner->listen(
        [&](const wifi_enroll::ProvisioningResponse& r) { responses << r.toString(); });

    // The second controller joins only after the first has answered (several times), so the
    // order of arrival is known.
    Simulator first({"--bssid", "a1:b2:c3:d4:e5:01", "--ip", "192.168.1.51", "--answers", "4"});
    QVERIFY(first.isReady());
    provisioner->start(wifi_enroll::ProvisioningRequest::fromStrings("garden", "12345678"));
    // QTRY runs the event loop while it waits, and the listener is called from there. The first
    // simulator answers four times, yet the list must hold one entry: repeats from one controller
    // are reported once.
    QTRY_COMPARE_WITH_TIMEOUT(responses.size(), 1, processTimeoutMs);
    QVERIFY(first.finish());

    // The provisioner has not been stopped, so it must still be sending after the first response
    // for this simulator to decode the request.
    Simulator second({"--bssid", "a1:b2:c3:d4:e5:02", "--no-ip"});
    QVERIFY(second.isReady());
    QTRY_COMPARE_WITH_TIMEOUT(responses.size(), 2, processTimeoutMs);
    QVERIFY(second.finish());
    QCOMPARE(second.output(), decodedLine("garden", "12345678"));
    provisioner->stop();

    QCOMPARE(responses,
             (QStringList{"bssid=a1:b2:c3:d4:e5:01, ip=192.168.1.51", "bssid=a1:b2:c3:d4:e5:02"}));
}

void TestEndToEnd::timeoutHoldsUnderFlood()
{
    // Junk at full rate on the tool's port from before it starts until after it has ended: a
    // tool stuck reading it would not end at all.
    DatagramFlood flood;
    flood.start();
    QProcess tool;
    QElapsedTimer elapsed;
    // The clock starts before the process does, so the measured time includes the tool's start.
    elapsed.start();
    tool.start(toolPath, {"provision", "--ssid", "garden", "--timeout", "2"});
    QVERIFY(tool.waitForStarted());
    tool.write("12345678\n");
    tool.closeWriteChannel();
    // 2 s for the time-out and 4 s of margin. The result is kept rather than checked here, so that
    // the flood is stopped and the figures are logged before the test can fail.
    const bool finished = tool.waitForFinished(6000);
    const qint64 ms = elapsed.elapsed();
    const qint64 sent = flood.stop();
    // A tool that was late gets another chance to end once the flood is over, so that its log can
    // be read; `finished` still fails the test below.
    QVERIFY(finished || tool.waitForFinished(processTimeoutMs));
    const QByteArray log = tool.readAllStandardError();
    qInfo("--timeout 2 under a flood of %lld datagrams: exited after %lld ms, %lld bytes on "
          "standard error",
          static_cast<long long>(sent), static_cast<long long>(ms),
          static_cast<long long>(log.size()));
    QVERIFY2(finished, "still running 4 s after its time-out");
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY(log.contains("wifi-enroll: no controller answered within 2 s"));
    // Shows that the junk reached the tool; without this the test could pass with no load at all.
    QVERIFY(log.contains("[WARNING] Invalid response: 1472 bytes, first 16: "));
    // A line a second at most, not one per datagram.
    QVERIFY2(log.size() < 16 * 1024, log.right(2000).constData());
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
