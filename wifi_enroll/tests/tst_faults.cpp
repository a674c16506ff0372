// The provisioner under hostile traffic on its port: junk from anyone on the network, a flood of
// it, and a controller that will not stop answering. Runs inside a network namespace of its own
// (scripts/netns-run).
#include "datagram_flood.h"
#include "exceptions.h"
#include "fake_device.h"
#include "logger.h"
#include "provisioner.h"
#include "worker_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace wifi_enroll;

namespace {

// First byte of a valid answer to "garden" / "12345678".
constexpr int gardenTotal = 23;

ProvisioningRequest gardenRequest()
{
    return ProvisioningRequest::fromStrings(QStringLiteral("garden"), QStringLiteral("12345678"));
}

// Counts the lines that matter here, and the bytes of all of them, without keeping them: holding
// them would distort the memory figures.
// The counts outlive the counter: a worker that is still ending may write one more line.
class LineCounter
{
public:
    struct Counts
    {
        std::atomic<int> rejected{0};
        std::atomic<qint64> notLogged{0};
        std::atomic<int> received{0};
        std::atomic<int> errors{0};
        std::atomic<qint64> bytes{0};
        std::atomic<qsizetype> longest{0};
    };

    LineCounter()
    {
        libraryLogger().setSink([counts = m_counts](const QString& line) {
            static const QRegularExpression notLogged(
                QStringLiteral("\\[WARNING\\] Invalid responses not logged: (\\d+)"));
            counts->bytes += line.toUtf8().size() + 1;
            if (line.size() > counts->longest)
                counts->longest = line.size();
            if (line.contains(QLatin1String("[WARNING] Invalid response: ")))
                ++counts->rejected;
            else if (const QRegularExpressionMatch match = notLogged.match(line); match.hasMatch())
                counts->notLogged += match.captured(1).toLongLong();
            else if (line.contains(QLatin1String("[INFO] Received response (")))
                ++counts->received;
            else if (line.contains(QLatin1String("[ERROR] ")))
                ++counts->errors;
        });
    }
    ~LineCounter() { libraryLogger().setSink({}); }
    LineCounter(const LineCounter&) = delete;
    LineCounter& operator=(const LineCounter&) = delete;

    int rejected() const { return m_counts->rejected; }
    // Rejected datagrams that the worker counted instead of logging each.
    qint64 notLogged() const { return m_counts->notLogged; }
    int received() const { return m_counts->received; }
    int errors() const { return m_counts->errors; }
    qint64 bytes() const { return m_counts->bytes; }
    qsizetype longest() const { return m_counts->longest; }

private:
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

// Threads of this process whose name starts so (Linux keeps the first 15 bytes of a name), and
// the processor time they have used, in seconds.
struct Threads
{
    int count = 0;
    double cpuSeconds = 0;
};

Threads threadsNamed(const QByteArray& prefix)
{
    Threads threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix)
            || !stat.open(QIODevice::ReadOnly))
            continue;
        ++threads.count;
        // utime and stime, the 14th and 15th fields, follow the name in parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            threads.cpuSeconds +=
                static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong())
                / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return threads;
}

// The namespace's UDP counters: datagrams read by a program, and datagrams the kernel dropped
// because a receive buffer was full.
struct UdpCounters
{
    qint64 read = 0;
    qint64 dropped = 0;
};

UdpCounters udpCounters()
{
    QFile snmp(QStringLiteral("/proc/self/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = snmp.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("Udp: "))
            continue;
        const QList<QByteArray> names = lines[i].split(' ');
        const QList<QByteArray> values = lines[i + 1].split(' ');
        UdpCounters counters;
        for (qsizetype j = 1; j < names.size() && j < values.size(); ++j) {
            if (names[j] == "InDatagrams")
                counters.read = values[j].toLongLong();
            else if (names[j] == "RcvbufErrors")
                counters.dropped = values[j].toLongLong();
        }
        return counters;
    }
    return {};
}

// Broadcasts the device hears per second over the next milliseconds, read as they come so that
// none is lost to a full receive buffer.
double broadcastRate(FakeDevice& device, int milliseconds)
{
    const std::size_t before = device.heard().size();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QTest::qWait(20);
        device.heard();
    }
    return static_cast<double>(device.heard().size() - before) * 1000.0
           / static_cast<double>(timer.elapsed());
}

qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Random bytes of a random length that the decoder must refuse: shorter than an answer, or
// with a first byte other than the request's total.
QByteArray junk(QRandomGenerator& random)
{
    QByteArray bytes(random.bounded(0, 1473), Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    if (bytes.size() >= 7 && static_cast<unsigned char>(bytes[0]) == gardenTotal)
        bytes[0] = static_cast<char>(gardenTotal + 1);
    return bytes;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setUnhandledErrorHandler({}); }
    void junkDatagramsDoNotEndTheRun();
    void sustainedFloodLeavesBroadcastAndStopAlone();
    void floodOfRepeatsGivesOneMessage();
};

void TestFaults::junkDatagramsDoNotEndTheRun()
{
    LineCounter lines;
    QStringList unhandled;
    setUnhandledErrorHandler([&](const std::exception& e) { unhandled << e.what(); });
    FakeDevice device;
    QVERIFY(device.isBound());
    auto provisioner = Provisioner::espTouch();
    QStringList responses;
    provisioner->listen([&](const ProvisioningResponse& r) { responses << r.toString(); });
    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_VERIFY(started.isFinished());
    QTRY_VERIFY(!device.heard().empty());

    const qint64 before = residentKilobytes();
    QElapsedTimer elapsed;
    elapsed.start();
    // A fixed seed, so that a failure can be replayed datagram by datagram.
    QRandomGenerator random(18266);
    constexpr int total = 1000;
    constexpr int batch = 50; // well inside the socket's receive buffer: none is lost
    QStringList expected;
    for (int sent = 0; sent < total; sent += batch) {
        for (int i = 0; i < batch; ++i)
            device.answer(junk(random));
        // Datagrams from one sender arrive in order: once this answer is through, the batch
        // before it has been read and refused.
        const QByteArray index = QByteArray::number(sent / batch, 16).rightJustified(2, '0');
        device.answer(FakeDevice::payload(gardenTotal, "a1b2c3d4e5" + index,
                                          QByteArray::fromHex("c0a80132")));
        expected << "bssid=a1:b2:c3:d4:e5:" + index + ", ip=192.168.1.50";
        QTRY_COMPARE(responses.size(), expected.size());
    }
    QCOMPARE(responses, expected);
    QVERIFY(provisioner->running());
    const qint64 after = residentKilobytes();
    qInfo("resident memory: %lld kB before %d junk datagrams, %lld kB after them and the answers",
          before, total, after);

    // The broadcast went on through all of it.
    const std::size_t heardSoFar = device.heard().size();
    QTRY_VERIFY(device.heard().size() > heardSoFar);
    provisioner->stop();
    // Each junk datagram is in a line of its own or in a count, the last of which the worker
    // writes as it ends; at most one line a second spells one out.
    QTRY_COMPARE(lines.rejected() + lines.notLogged(), total);
    QVERIFY2(lines.rejected() <= elapsed.elapsed() / 1000 + 1,
             qPrintable(QString::number(lines.rejected())));
    QCOMPARE(lines.received(), expected.size());
    QCOMPARE(lines.errors(), 0);
    QVERIFY(unhandled.isEmpty());
}

void TestFaults::sustainedFloodLeavesBroadcastAndStopAlone()
{
    LineCounter lines;
    QStringList unhandled;
    setUnhandledErrorHandler([&](const std::exception& e) { unhandled << e.what(); });
    FakeDevice device;
    auto provisioner = Provisioner::espTouch();
    QStringList responses;
    provisioner->listen([&](const ProvisioningResponse& r) { responses << r.toString(); });
    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_VERIFY(started.isFinished());
    QTRY_VERIFY(!device.heard().empty());
    const QByteArray workerName = "wifi_enroll wor";
    QCOMPARE(threadsNamed(workerName).count, 1);

    const double quietRate = broadcastRate(device, 2000);
    DatagramFlood flood;
    const qint64 bytesBefore = lines.bytes();
    const double cpuBefore = threadsNamed(workerName).cpuSeconds;
    const UdpCounters udpBefore = udpCounters();
    const std::size_t heardBefore = device.heard().size();
    QElapsedTimer floodTime;
    floodTime.start();
    flood.start();
    const double floodRate = broadcastRate(device, 4000);
    const double floodSeconds = static_cast<double>(floodTime.elapsed()) / 1000.0;
    const double cpuSeconds = threadsNamed(workerName).cpuSeconds - cpuBefore;
    const UdpCounters udpAfter = udpCounters();
    const qint64 sent = flood.stop();
    // Everything read in the namespace, but for the broadcasts that the device read.
    const qint64 junkRead =
        udpAfter.read - udpBefore.read - static_cast<qint64>(device.heard().size() - heardBefore);
    const double consoleBytesPerSecond =
        static_cast<double>(lines.bytes() - bytesBefore) / floodSeconds;
    qInfo("broadcast: %.1f datagrams/s before the flood, %.1f/s during %.1f s of it (%.0f %%)",
          quietRate, floodRate, floodSeconds, 100.0 * floodRate / quietRate);
    qInfo("flood: %.0f junk datagrams/s sent, %.0f/s read, %.0f/s dropped by the kernel; worker "
          "thread at %.0f %% of a core, %.2f us per datagram read",
          static_cast<double>(sent) / floodSeconds, static_cast<double>(junkRead) / floodSeconds,
          static_cast<double>(udpAfter.dropped - udpBefore.dropped) / floodSeconds,
          100.0 * cpuSeconds / floodSeconds,
          1e6 * cpuSeconds / static_cast<double>(std::max<qint64>(junkRead, 1)));
    qInfo("console: %.0f bytes/s, longest line %lld characters", consoleBytesPerSecond,
          static_cast<long long>(lines.longest()));
    QVERIFY(floodRate > 0.5 * quietRate);
    QVERIFY(lines.rejected() >= 1);
    QVERIFY(lines.rejected() <= floodSeconds + 3);
    QVERIFY(lines.longest() < 200);
    QVERIFY(provisioner->running());

    // The kernel dropped most of the flood, and would as likely drop an answer sent during it;
    // one sent after it must get through.
    device.answer(FakeDevice::payload(gardenTotal, "a1b2c3d4e5f6"));
    QTRY_COMPARE(responses, QStringList{"bssid=a1:b2:c3:d4:e5:f6"});

    flood.start();
    QTest::qWait(1000);
    QElapsedTimer stopTime;
    stopTime.start();
    provisioner->stop();
    while (threadsNamed(workerName).count > 0 && stopTime.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const qint64 stopMs = stopTime.elapsed();
    flood.stop();
    qInfo("worker ended %lld ms after stop() during the flood", static_cast<long long>(stopMs));
    QVERIFY(stopMs < 1000);
    QCoreApplication::processEvents();
    QVERIFY(unhandled.isEmpty());
    QCOMPARE(lines.errors(), 0);
}

void TestFaults::floodOfRepeatsGivesOneMessage()
{
    FakeDevice device;
    WorkerRun worker(gardenRequest());
    QTRY_VERIFY(worker.events().contains("started"));

    const QByteArray answer =
        FakeDevice::payload(gardenTotal, "a1b2c3d4e5f6", QByteArray::fromHex("0a000001"));
    for (int i = 0; i < 10000; ++i) {
        device.answer(answer);
        // Short pauses let the worker keep up, so that most of the flood is read, not dropped.
        if (i % 200 == 199)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Datagrams from one sender arrive in order: once a second device's answer is through,
    // everything the flood left in the socket has been read. It is sent until it gets through,
    // in case the flood filled the receive buffer; its repeats are dropped like the others.
    const QByteArray last = FakeDevice::payload(gardenTotal, "0a0b0c0d0e0f");
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 device.answer(last);
                                 return worker.events().size() >= 4;
                             }()),
                             10000);
    QCoreApplication::processEvents();
    // One message per device reached the UI thread.
    QCOMPARE(worker.events(),
             (QStringList{"init", "started", "response bssid=a1:b2:c3:d4:e5:f6, ip=10.0.0.1",
                          "response bssid=0a:0b:0c:0d:0e:0f"}));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
