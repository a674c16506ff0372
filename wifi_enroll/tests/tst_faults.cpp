// The provisioner under hostile traffic on its port: junk from anyone on the network and a
// controller that will not stop answering. Runs inside a network namespace of its own
// (scripts/netns-run).
#include "exceptions.h"
#include "fake_device.h"
#include "logger.h"
#include "provisioner.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace wifi_enroll;

namespace {

// First byte of a valid answer to "garden" / "12345678".
constexpr int gardenTotal = 23;

ProvisioningRequest gardenRequest()
{
    return ProvisioningRequest::fromStrings(QStringLiteral("garden"), QStringLiteral("12345678"));
}

// Counts the lines that matter here without keeping them: a thousand rejected datagrams log a
// thousand long lines, and holding them would distort the memory figures.
// The counts outlive the counter: a worker that is still ending may write one more line.
class LineCounter {
public:
    struct Counts {
        std::atomic<int> rejected{0};
        std::atomic<int> received{0};
        std::atomic<int> errors{0};
    };

    LineCounter()
    {
        libraryLogger().setSink([counts = m_counts](const QString& line) {
            if (line.contains(QLatin1String("[WARNING] Invalid response: ")))
                ++counts->rejected;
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
    int received() const { return m_counts->received; }
    int errors() const { return m_counts->errors; }

private:
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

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

class TstFaults : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setUnhandledErrorHandler({}); }
    void junkDatagramsDoNotEndTheRun();
    void floodOfRepeatsGivesOneMessage();
};

void TstFaults::junkDatagramsDoNotEndTheRun()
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
    // A fixed seed, so that a failure can be replayed datagram by datagram.
    QRandomGenerator random(18266);
    constexpr int total = 1000;
    constexpr int batch = 50; // well inside the socket's receive buffer: none is lost
    for (int sent = 0; sent < total; sent += batch) {
        for (int i = 0; i < batch; ++i)
            device.answer(junk(random));
        // Every datagram is read and refused before the next batch goes out.
        QTRY_COMPARE(lines.rejected(), sent + batch);
    }
    QVERIFY(provisioner->running());
    QVERIFY(responses.isEmpty());

    device.answer(FakeDevice::payload(gardenTotal, "a1b2c3d4e5f6", QByteArray::fromHex("c0a80132")));
    QTRY_COMPARE(responses.size(), 1);
    QCOMPARE(responses.first(), "bssid=a1:b2:c3:d4:e5:f6, ip=192.168.1.50");
    const qint64 after = residentKilobytes();
    qInfo("resident memory: %lld kB before %d junk datagrams, %lld kB after them and the answer",
          before, total, after);

    // The broadcast went on through all of it.
    const std::size_t heardSoFar = device.heard().size();
    QTRY_VERIFY(device.heard().size() > heardSoFar);
    QCOMPARE(lines.received(), 1);
    QCOMPARE(lines.errors(), 0);
    QVERIFY(unhandled.isEmpty());
    provisioner->stop();
}

void TstFaults::floodOfRepeatsGivesOneMessage()
{
    LineCounter lines;
    FakeDevice device;
    auto provisioner = Provisioner::espTouch();
    QStringList responses;
    provisioner->listen([&](const ProvisioningResponse& r) { responses << r.toString(); });
    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_VERIFY(started.isFinished());

    const QByteArray answer = FakeDevice::payload(gardenTotal, "a1b2c3d4e5f6", QByteArray::fromHex("0a000001"));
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
                                 return responses.size() >= 2;
                             }()),
                             10000);
    QCoreApplication::processEvents();
    QCOMPARE(responses, (QStringList{"bssid=a1:b2:c3:d4:e5:f6, ip=10.0.0.1", "bssid=0a:0b:0c:0d:0e:0f"}));
    // One message per device reached the UI thread, each logged there once.
    QCOMPARE(lines.received(), 2);
    QVERIFY(provisioner->running());
    provisioner->stop();
}

QTEST_GUILESS_MAIN(TstFaults)
#include "tst_faults.moc"
