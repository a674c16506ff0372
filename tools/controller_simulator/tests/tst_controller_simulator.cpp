// controller-simulator as a program: it decodes a real broadcast and answers the sender.
// Runs inside a network namespace of its own, where 255.255.255.255 stays on loopback.
#include "test_encoder.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

using test_encoder::Bytes;

Q_DECLARE_METATYPE(Bytes)

namespace {

// Answers go to the sender's address and port, so this is also the port on which Broadcaster gets
// them.
constexpr quint16 broadcastSourcePort = 18266;
constexpr quint16 devicePort = 7001;
constexpr int slowMs = 30000; // only bounds a test that would otherwise hang

QByteArray toByteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Gives the lower-case, colon-separated form that the simulator prints after "bssid=".
QByteArray bssidText(const Bytes& bssid)
{
    return toByteArray(bssid).toHex(':');
}

// Sends the block list round after round to 255.255.255.255:7001 from port 18266, like the
// provisioning worker, and keeps every datagram that comes back.
class Broadcaster : public QObject
{
public:
    // Only wires up the socket and the timer; nothing is sent before start(). The list must not be
    // empty, because the timer takes next modulo its size. Lists from encode() hold at least the
    // four guide codes.
    explicit Broadcaster(std::vector<int> lengths) : blocks(std::move(lengths))
    {
        // Keeps a proxy configured on the machine out of the way of the UDP traffic.
        socket.setProxy(QNetworkProxy::NoProxy);
        connect(&socket, &QUdpSocket::readyRead, this, [this] { drain(); });
        connect(&timer, &QTimer::timeout, this, [this] {
            // The length alone carries the information, so the content is just blocks[next] zero
            // bytes.
            socket.writeDatagram(QByteArray(blocks[next], '\0'), QHostAddress::Broadcast,
                                 devicePort);
            next = (next + 1) % blocks.size();
        });
        // One length every 3 ms: the largest request has 4 + 3 * 111 = 337 lengths, so a round of
        // it takes about one second.
        timer.setInterval(3);
    }

    // Binds before the timer starts, so that the first datagram already leaves from the port where
    // answers are expected. Returns false, with nothing sent, when the port can't be had.
    bool start()
    {
        if (!socket.bind(QHostAddress::AnyIPv4, broadcastSourcePort,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
            return false;
        timer.start();
        return true;
    }

    void stop() { timer.stop(); }

    // Reads until nothing is pending, since one readyRead may stand for several datagrams. It is
    // public because a test calls it once more for answers whose signal hasn't been handled yet.
    void drain()
    {
        while (socket.hasPendingDatagrams())
            answers.append(socket.receiveDatagram().data());
    }

    QList<QByteArray> answers;

private:
    std::vector<int> blocks;
    std::size_t next = 0;
    QUdpSocket socket;
    QTimer timer;
};

// Runs the program as a child process and gathers its output while the test's event loop turns.
// The constructor returns before the child is up, so tests wait for "ready" in out, or for
// finished(), before they go on.
class Simulator
{
public:
    explicit Simulator(const QStringList& arguments)
    {
        // Appends, because a line may arrive in several pieces.
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        process.start(QStringLiteral(CONTROLLER_SIMULATOR_PATH), arguments);
    }

    ~Simulator()
    {
        // Ends a child that is still running, as after the --keep-running test or a failed check.
        // Waiting after kill() matters: the next test may need the same port, and out and err must
        // still exist while the last output comes in.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Also true when the program couldn't be started at all, so tests look at the exit code or the
    // output too.
    bool finished() const { return process.state() == QProcess::NotRunning; }
    // The newline at the end of the output yields an empty last element, which the comparisons
    // have to include.
    QList<QByteArray> lines() const { return out.split('\n'); }

    QProcess process;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestControllerSimulator : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the options, the request to broadcast and the answer to expect. The first
    // answer byte is left out because the test works it out from the lengths of SSID and password.
    void answersDecodedRequest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Bytes>("ssid");
        QTest::addColumn<Bytes>("password");
        QTest::addColumn<Bytes>("bssid");
        QTest::addColumn<QByteArray>("deviceAnswer"); // without the first byte, T
        QTest::addColumn<int>("answers");

        const Bytes zeroBssid(6, 0);
        const QByteArray defaultDevice =
            QByteArray::fromHex("123456789abc") + QByteArray::fromHex("c0a80139");
        QTest::newRow("defaults") << QStringList{} << test_encoder::bytes("garden")
                                  << test_encoder::bytes("sprinkle") << zeroBssid << defaultDevice
                                  << 3;
        QTest::newRow("own BSSID and address, UTF-8 SSID")
            << QStringList{"--bssid", "02:AB:cd:00:ff:10", "--ip", "10.0.0.250", "--answers", "5"}
            << test_encoder::bytes("Caf\xc3\xa9 \xe2\x98\x82")
            << test_encoder::bytes("p\xc3\xa4ssw\xc3\xb6rd")
            << Bytes{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}
            << QByteArray::fromHex("02abcd00ff10"
                                   "0a0000fa")
            << 5;
        // With an empty SSID the total length is 0 + 8 + 9 = 17, and the whole answer is 7 bytes
        // long.
        QTest::newRow("no address, short request")
            << QStringList{"--no-ip", "--answers", "1"} << Bytes{}
            << test_encoder::bytes("12345678") << zeroBssid << QByteArray::fromHex("123456789abc")
            << 1;
        Bytes longSsid, longPassword;
        // Builds 32 bytes of SSID and 64 of password, for a total length of 32 + 64 + 9 = 105.
        for (int i = 0; i < 64; ++i) {
            if (i < 32)
                longSsid.push_back(static_cast<std::uint8_t>('A' + i % 26));
            longPassword.push_back(static_cast<std::uint8_t>('!' + i));
        }
        QTest::newRow("largest request") << QStringList{"--port", "7001"} << longSsid
                                         << longPassword << zeroBssid << defaultDevice << 3;
    }
    // Follows one request through the whole program: options in, broadcast, printed line, answers
    // and exit status.
    void answersDecodedRequest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Bytes, ssid);
        QFETCH(Bytes, password);
        QFETCH(Bytes, bssid);
        QFETCH(QByteArray, deviceAnswer);
        QFETCH(int, answers);

        // This time-out is longer than the 30 s that each wait below allows, so a request that
        // isn't decoded shows up as a failed wait.
        Simulator simulator(arguments + QStringList{"--timeout", "60"});
        // Datagrams sent before the port is bound would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(simulator.out.startsWith("ready\n"), slowMs);
        Broadcaster broadcaster(test_encoder::encode(ssid, password, bssid));
        QVERIFY(broadcaster.start());

        QTRY_VERIFY_WITH_TIMEOUT(simulator.finished(), slowMs);
        QCOMPARE(simulator.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(simulator.process.exitCode(), 0);
        const QByteArray decoded = "decoded ssid=" + toByteArray(ssid).toHex() + " password="
                                   + toByteArray(password).toHex() + " bssid=" + bssidText(bssid);
        // Compares the complete output, so a second decoded line or any stray message fails the
        // test too.
        QCOMPARE(simulator.lines(), (QList<QByteArray>{"ready", decoded, ""}));

        // The answers were on loopback before the simulator ended.
        broadcaster.drain();
        const auto total = static_cast<char>(ssid.size() + password.size() + 9);
        // The expected list repeats one answer, so this checks the number of answers as well as
        // their bytes. For "garden" and "sprinkle" each starts with 6 + 8 + 9 = 23.
        QCOMPARE(broadcaster.answers, QList<QByteArray>(answers, total + deviceAnswer));
    }

    // With one answer per decode, two answers can only come from two decodes of the repeating
    // broadcast. The process must still be running after that.
    void keepRunningAnswersEveryDecode()
    {
        Simulator simulator({"--keep-running", "--answers", "1", "--timeout", "60"});
        QTRY_VERIFY_WITH_TIMEOUT(simulator.out.startsWith("ready\n"), slowMs);
        const Bytes ssid = test_encoder::bytes("garden");
        Broadcaster broadcaster(
            test_encoder::encode(ssid, test_encoder::bytes("sprinkle"), Bytes(6, 0)));
        QVERIFY(broadcaster.start());

        QTRY_VERIFY_WITH_TIMEOUT(
            simulator.out.count("decoded ssid=") >= 2 && broadcaster.answers.size() >= 2, slowMs);
        QVERIFY(!simulator.finished());
        QCOMPARE(broadcaster.answers.first(),
                 QByteArray(1, 23) + QByteArray::fromHex("123456789abcc0a80139"));
    }

    void timesOutWithoutRequest()
    {
        Simulator simulator({"--timeout", "0.2"});
        QTRY_VERIFY_WITH_TIMEOUT(simulator.finished(), slowMs);
        QCOMPARE(simulator.process.exitCode(), 1);
        // The "ready" line shows that the port was bound, so status 1 stems from the time-out.
        QCOMPARE(simulator.out, QByteArray("ready\n"));
        QVERIFY2(simulator.err.contains("no request decoded"), simulator.err.constData());
    }

    void failsWhenPortIsTaken()
    {
        QUdpSocket holder;
        holder.setProxy(QNetworkProxy::NoProxy);
        // Bound without sharing and before the simulator starts, so that the simulator's own bind
        // has to fail.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 7002, QAbstractSocket::DontShareAddress));
        Simulator simulator({"--port", "7002"});
        QTRY_VERIFY_WITH_TIMEOUT(simulator.finished(), slowMs);
        QCOMPARE(simulator.process.exitCode(), 1);
        QVERIFY(simulator.out.isEmpty());
        QVERIFY2(simulator.err.contains("cannot bind UDP port 7002"), simulator.err.constData());
    }

    // The rows reach the parser's own errors, the range checks and the rules on options that
    // exclude or need each other.
    void rejectsBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("port 0") << QStringList{"--port", "0"};
        QTest::newRow("port too large") << QStringList{"--port", "65536"};
        QTest::newRow("port not a number") << QStringList{"--port", "x"};
        QTest::newRow("BSSID of five bytes") << QStringList{"--bssid", "12:34:56:78:9a"};
        QTest::newRow("BSSID not hex") << QStringList{"--bssid", "12:34:56:78:9a:zz"};
        QTest::newRow("address number above 255") << QStringList{"--ip", "1.2.3.256"};
        QTest::newRow("address of three numbers") << QStringList{"--ip", "1.2.3"};
        QTest::newRow("address and no address") << QStringList{"--ip", "1.2.3.4", "--no-ip"};
        QTest::newRow("no answers") << QStringList{"--answers", "0"};
        QTest::newRow("time-out of zero") << QStringList{"--timeout", "0"};
        QTest::newRow("time-out not a number") << QStringList{"--timeout", "soon"};
        QTest::newRow("unknown option") << QStringList{"--bogus"};
        QTest::newRow("missing value") << QStringList{"--port"};
        QTest::newRow("stray argument") << QStringList{"extra"};
        QTest::newRow("join without a link") << QStringList{"--join-silently", "10.0.0.5/24"};
        QTest::newRow("link without a join") << QStringList{"--device", "air0"};
        QTest::newRow("join without a prefix")
            << QStringList{"--join-silently", "10.0.0.5", "--device", "air0"};
        QTest::newRow("join with a prefix of 33")
            << QStringList{"--join-silently", "10.0.0.5/33", "--device", "air0"};
        QTest::newRow("link name that is no link name")
            << QStringList{"--join-silently", "10.0.0.5/24", "--device", "air0; reboot"};
    }
    // Three things hold for each bad command line: status 2, nothing on stdout where a reader
    // expects results, and a message on stderr that begins with the program's name.
    void rejectsBadOptions()
    {
        QFETCH(QStringList, arguments);
        Simulator simulator(arguments);
        QTRY_VERIFY_WITH_TIMEOUT(simulator.finished(), slowMs);
        QCOMPARE(simulator.process.exitCode(), 2);
        QVERIFY(simulator.out.isEmpty());
        QVERIFY(simulator.err.startsWith("controller-simulator: "));
    }

    void helpExplainsOptions()
    {
        Simulator simulator({"--help"});
        QTRY_VERIFY_WITH_TIMEOUT(simulator.finished(), slowMs);
        QCOMPARE(simulator.process.exitCode(), 0);
        // "decoded ssid=" isn't an option: it stands for the output format, which the help has to
        // describe as well.
        for (const char* word : {"--port", "--bssid", "--ip", "--no-ip", "--answers", "--timeout",
                                 "--keep-running", "decoded ssid="})
            QVERIFY2(simulator.out.contains(word), word);
    }
};

// The process, the sockets and the timers need a QCoreApplication and its event loop, but no GUI.
QTEST_GUILESS_MAIN(TestControllerSimulator)
#include "tst_controller_simulator.moc"
