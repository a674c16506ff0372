// The provisioner against its real worker thread and real sockets. Runs inside a network
// namespace of its own (scripts/netns-run).
#include "exceptions.h"
#include "fake_device.h"
#include "log_capture.h"
#include "provisioner.h"

#include <QNetworkInterface>
#include <QtTest>

#include <condition_variable>
#include <mutex>

using namespace wifi_enroll;

Q_DECLARE_METATYPE(wifi_enroll::BroadcastTarget)

namespace {

// T for the request "garden" / "12345678".
constexpr int gardenTotal = 23;

ProvisioningRequest gardenRequest()
{
    return ProvisioningRequest::fromStrings(QStringLiteral("garden"), QStringLiteral("12345678"));
}

QString failureOf(const QFuture<void>& future)
{
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const ProvisioningException& e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("other error");
    }
    return QString();
}

// A wall clock whose first reading waits until the test lets it go. The worker reads the clock
// only in its send step, so while it waits nothing can have been sent.
class HeldClock final : public Clock
{
public:
    std::int64_t nowMicroseconds() const override
    {
        std::unique_lock lock(m_mutex);
        m_condition.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
        return systemClock()->nowMicroseconds();
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_condition.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_condition;
    bool m_released = false;
};

} // namespace

class TestProvisioner : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setUnhandledErrorHandler({}); }
    void oneResponsePerDeviceInOrder();
    void startedBeforeFirstDatagram();
    void startWhileRunningFails();
    void bindFailureLeavesWorkerUntilStop();
    void stopTwiceAndRightAfterStarted();
    void eventsPostedBeforeStopStillArrive();
    void workerLogsAtLowerThresholds();
    void destroyingARunningProvisioner();
    void stopEndsAWorkerThatIsStillComingUp();
    void socketErrorEndsTheRun();
    void pinnedTargetNeedsNoRoute_data();
    void pinnedTargetNeedsNoRoute();
    void invalidTargetIsRefused_data();
    void invalidTargetIsRefused();
};

void TestProvisioner::oneResponsePerDeviceInOrder()
{
    LogCapture log;
    FakeDevice device;
    QVERIFY(device.isBound());
    auto provisioner = Provisioner::espTouch();
    QStringList responses;
    provisioner->listen([&](const ProvisioningResponse& r) { responses << r.toString(); });

    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_VERIFY(started.isFinished());
    QCOMPARE(failureOf(started), QString());
    QVERIFY(provisioner->running());
    QTRY_VERIFY(device.heard().size() >= 5);
    QCOMPARE(std::vector<int>(device.heard().begin(), device.heard().begin() + 4),
             (std::vector<int>{515, 514, 513, 512}));

    // The address comes from the payload; the answers are sent from 127.0.0.1.
    const QByteArray first =
        FakeDevice::payload(gardenTotal, "a1b2c3d4e5f6", QByteArray::fromHex("c0a80132"));
    device.answer(first);
    device.answer(first);
    device.answer(
        FakeDevice::payload(gardenTotal, "a1b2c3d4e5f6", QByteArray::fromHex("c0a80163")));
    device.answer(QByteArray(6, '\x17')); // junk: too short
    device.answer(FakeDevice::payload(gardenTotal, "0a0b0c0d0e0f"));
    QTRY_COMPARE(responses, (QStringList{"bssid=a1:b2:c3:d4:e5:f6, ip=192.168.1.50",
                                         "bssid=0a:0b:0c:0d:0e:0f"}));

    // The junk datagram did not end the run: the broadcast goes on.
    const std::size_t heardSoFar = device.heard().size();
    QTRY_VERIFY(device.heard().size() > heardSoFar);
    QVERIFY(provisioner->running());

    provisioner->stop();
    QVERIFY(!provisioner->running());
    // The warning comes from the worker, the rest from the UI thread: compare each in order.
    QCOMPARE(log.messages().filter(QRegularExpression("^INFO ")),
             (QStringList{"INFO Provisioning started",
                          "INFO Received response (bssid=a1:b2:c3:d4:e5:f6, ip=192.168.1.50",
                          "INFO Received response (bssid=0a:0b:0c:0d:0e:0f",
                          "INFO Provisioning stopped"}));
    QCOMPARE(log.messages().filter(QRegularExpression("^(?!INFO )")),
             QStringList{"WARNING Invalid response: 6 bytes: 171717171717"});
}

void TestProvisioner::startedBeforeFirstDatagram()
{
    auto clock = std::make_shared<HeldClock>();
    FakeDevice device;
    auto provisioner = Provisioner::espTouch(clock);
    QFuture<void> started = provisioner->start(gardenRequest());
    // Were anything sent before "started" is posted, the worker would be held in its send step
    // and "started" would never come.
    QTRY_VERIFY(started.isFinished());
    QCOMPARE(failureOf(started), QString());
    QVERIFY(device.heard().empty());
    clock->release();
    QTRY_VERIFY(!device.heard().empty());
    QCOMPARE(device.heard().front(), 515);
    provisioner->stop();
}

void TestProvisioner::startWhileRunningFails()
{
    FakeDevice device;
    auto provisioner = Provisioner::espTouch();
    QFuture<void> first = provisioner->start(gardenRequest());
    // Refused at once, even before the first worker reports that it has started.
    QFuture<void> second = provisioner->start(gardenRequest());
    QVERIFY(second.isFinished());
    QCOMPARE(failureOf(second), "Provisioning already runing");
    QTRY_VERIFY(first.isFinished());
    QCOMPARE(failureOf(first), QString());
    QCOMPARE(failureOf(provisioner->start(gardenRequest())), "Provisioning already runing");

    const std::size_t heardSoFar = device.heard().size();
    QTRY_VERIFY(device.heard().size() > heardSoFar + 2);
    provisioner->stop();
}

void TestProvisioner::bindFailureLeavesWorkerUntilStop()
{
    LogCapture log;
    // A worker of an earlier test may still be letting go of the port.
    std::unique_ptr<QUdpSocket> blocker;
    QTRY_VERIFY([&] {
        blocker = std::make_unique<QUdpSocket>();
        blocker->setProxy(QNetworkProxy::NoProxy);
        return blocker->bind(QHostAddress::AnyIPv4, 18266, QAbstractSocket::DontShareAddress);
    }());

    auto provisioner = Provisioner::espTouch();
    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_VERIFY(started.isFinished());
    const QString failure = failureOf(started);
    QVERIFY2(failure.startsWith("UDP port bind failed: ") && failure.size() > 22,
             qPrintable(failure));
    QVERIFY(provisioner->running());

    provisioner->stop();
    QVERIFY(!provisioner->running());
    QCOMPARE(log.messages(), (QStringList{"ERROR " + failure, "INFO Provisioning stopped"}));
}

void TestProvisioner::stopTwiceAndRightAfterStarted()
{
    LogCapture log(LogLevel::Debug);
    FakeDevice device;
    auto provisioner = Provisioner::espTouch();
    QStringList events;
    provisioner->listen([&](const ProvisioningResponse& r) { events << r.toString(); });
    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_VERIFY(started.isFinished());
    provisioner->stop();
    provisioner->stop();
    QVERIFY(!provisioner->running());

    // The worker's debug lines all come before "started"; the second stop only logs its line.
    const QStringList messages = log.messages();
    QCOMPARE(messages.mid(messages.indexOf("INFO Provisioning started")),
             (QStringList{"INFO Provisioning started", "DEBUG Destroying isolate",
                          "INFO Provisioning stopped", "INFO Provisioning stopped"}));

    // An answer that reaches the stopped worker's socket may still be logged, but is not delivered.
    device.answer(FakeDevice::payload(gardenTotal, "a1b2c3d4e5f6"));
    QCoreApplication::processEvents();
    QVERIFY(events.isEmpty());
}

void TestProvisioner::eventsPostedBeforeStopStillArrive()
{
    LogCapture log(LogLevel::Debug);
    FakeDevice device;
    auto provisioner = Provisioner::espTouch();
    QFuture<void> started = provisioner->start(gardenRequest());
    // Deliver events only until the worker has its job, so that its "started" is still on the
    // way; the first broadcast shows that it has been posted.
    const auto jobArrived = [&] {
        return log.messages().contains("DEBUG Creating UDP socket on port 18266");
    };
    QElapsedTimer waiting;
    waiting.start();
    while (!jobArrived() && waiting.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QElapsedTimer patience;
        patience.start();
        while (!jobArrived() && patience.elapsed() < 300)
            QThread::msleep(1);
    }
    while (device.heard().empty() && waiting.elapsed() < 10000)
        QThread::msleep(1);
    QVERIFY(!device.heard().empty());
    QVERIFY(!started.isFinished());

    provisioner->stop();
    QTRY_VERIFY(started.isFinished());
    QCOMPARE(failureOf(started), QString());
    const QStringList messages = log.messages();
    QCOMPARE(messages.mid(messages.indexOf("DEBUG Destroying isolate")),
             (QStringList{"DEBUG Destroying isolate", "INFO Provisioning stopped",
                          "INFO Provisioning started"}));

    // Nothing of the attempt stays once its worker's thread has finished: only the stream is left.
    QTRY_COMPARE(provisioner->children().size(), 1);
}

void TestProvisioner::workerLogsAtLowerThresholds()
{
    LogCapture log(LogLevel::Verbose);
    auto provisioner = Provisioner::espTouch();
    QFuture<void> started = provisioner->start(
        ProvisioningRequest::fromStrings(QStringLiteral("caf\u00e9"), QStringLiteral("12345678")));
    QTRY_VERIFY(started.isFinished());
    provisioner->stop();

    const QStringList messages = log.messages();
    const qsizetype first = messages.indexOf("DEBUG EspTouch povisioning");
    QVERIFY(first >= 0);
    const QStringList worker = messages.mid(first, 9);
    QCOMPARE(worker.mid(0, 8),
             (QStringList{"DEBUG EspTouch povisioning", "DEBUG ---------- Request ----------",
                          "DEBUG ssid [99, 97, 102, -61, -87]", "DEBUG bssid [0, 0, 0, 0, 0, 0]",
                          "DEBUG rData null", "DEBUG -----------------------------",
                          "DEBUG Creating UDP socket on port 18266",
                          "DEBUG UDP socket on port 18266 successfully created"}));
    QVERIFY(worker[8].startsWith("VERBOSE blocks [515, 514, 513, 512, "));
    QVERIFY(messages.contains("INFO Provisioning started"));
    QVERIFY(messages.contains("DEBUG Destroying isolate"));
}

void TestProvisioner::destroyingARunningProvisioner()
{
    FakeDevice device;
    auto provisioner = Provisioner::espTouch();
    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_VERIFY(!device.heard().empty());
    provisioner.reset();
    // Events from the ended worker have nowhere to go and are dropped.
    QCoreApplication::processEvents();
}

void TestProvisioner::stopEndsAWorkerThatIsStillComingUp()
{
    // Wait until earlier workers have let go of the port.
    QTRY_VERIFY(QUdpSocket().bind(QHostAddress::AnyIPv4, 18266, QAbstractSocket::DontShareAddress));
    auto provisioner = Provisioner::espTouch();
    provisioner->start(gardenRequest());
    QVERIFY(provisioner->running());
    provisioner->stop();
    QVERIFY(!provisioner->running());
    // Whether or not it got as far as binding, the worker ends and its socket is closed.
    QTRY_VERIFY(QUdpSocket().bind(QHostAddress::AnyIPv4, 18266, QAbstractSocket::DontShareAddress));
}

void TestProvisioner::socketErrorEndsTheRun()
{
    // Without a route the first broadcast fails (Qt says "Unable to send a message"). The
    // namespace is this test's own.
    QCOMPARE(QProcess::execute("ip", {"route", "del", "default"}), 0);
    const auto restoreRoute = qScopeGuard([] {
        QProcess::execute("ip", {"route", "add", "default", "dev", "lo"});
    });

    LogCapture log;
    QStringList unhandled;
    setUnhandledErrorHandler([&](const std::exception& e) { unhandled << e.what(); });
    auto provisioner = Provisioner::espTouch();
    QStringList responses;
    provisioner->listen([&](const ProvisioningResponse& r) { responses << r.toString(); });
    QFuture<void> started = provisioner->start(gardenRequest());
    QTRY_COMPARE(unhandled.size(), 1);
    QCOMPARE(failureOf(started), QString());
    QCOMPARE(unhandled.first(), "Socket error: Unable to send a message");
    QVERIFY(!provisioner->running());

    // The worker's line carries Qt's error text; Qt has no stack trace to add.
    const QStringList lines = log.lines().filter("[ERROR] Socket error\033[0m");
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith("\033[0m\n\033[31m[exception] Unable to send a message\033[0m"));
    QCOMPARE(
        log.messages().filter(QRegularExpression("^INFO|Socket error: ")),
        (QStringList{"INFO Provisioning started", "ERROR Socket error: Unable to send a message",
                     "INFO Provisioning stopped"}));
    QVERIFY(responses.isEmpty());
}

void TestProvisioner::pinnedTargetNeedsNoRoute_data()
{
    QTest::addColumn<QHostAddress>("address");
    QTest::addColumn<bool>("throughLoopback");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("logged");
    const int loopback = QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo"));
    const QString reason = QStringLiteral("because \x1b[1mlo");
    QTest::newRow("limited broadcast through the interface")
        << QHostAddress(QHostAddress::Broadcast) << true << reason
        << QStringLiteral("DEBUG Broadcast to 255.255.255.255:7001, through interface index ")
               + QString::number(loopback) + QStringLiteral(": because \\x1B[1mlo");
    QTest::newRow("directed broadcast")
        << QHostAddress(QStringLiteral("127.255.255.255")) << false << reason
        << QStringLiteral("DEBUG Broadcast to 127.255.255.255:7001, interface index 0, as routed: "
                          "because \\x1B[1mlo");
    // The reason names an adapter, and an adapter's name may hold "%1" or "%2".
    QTest::newRow("reason with markers of its own")
        << QHostAddress(QHostAddress::Broadcast) << true << QStringLiteral("adapter %1 %2 %4")
        << QStringLiteral("DEBUG Broadcast to 255.255.255.255:7001, through interface index ")
               + QString::number(loopback) + QStringLiteral(": adapter %1 %2 %4");
}

// Without a default route an unpinned broadcast fails (see socketErrorEndsTheRun); a pinned one
// still leaves, so the kernel did follow the target.
void TestProvisioner::pinnedTargetNeedsNoRoute()
{
    QFETCH(QHostAddress, address);
    QFETCH(bool, throughLoopback);
    QFETCH(QString, reason);
    QFETCH(QString, logged);
    QCOMPARE(QProcess::execute("ip", {"route", "del", "default"}), 0);
    const auto restoreRoute = qScopeGuard([] {
        QProcess::execute("ip", {"route", "add", "default", "dev", "lo"});
    });

    LogCapture log(LogLevel::Debug);
    QStringList unhandled;
    setUnhandledErrorHandler([&](const std::exception& e) { unhandled << e.what(); });
    FakeDevice device;
    QVERIFY(device.isBound());
    const BroadcastTarget target{
        address,
        throughLoopback ? QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")) : 0,
        reason};
    QVERIFY(target.interfaceIndex != 0 || !throughLoopback);
    auto provisioner = Provisioner::espTouch();
    QFuture<void> started = provisioner->start(gardenRequest(), target);
    QTRY_VERIFY(started.isFinished());
    QCOMPARE(failureOf(started), QString());
    QTRY_VERIFY(device.heard().size() >= 5);
    QCOMPARE(std::vector<int>(device.heard().begin(), device.heard().begin() + 4),
             (std::vector<int>{515, 514, 513, 512}));
    provisioner->stop();
    QVERIFY(unhandled.isEmpty());

    // The reason is the caller's text: escaped like every other outside text in a line.
    const QStringList messages = log.messages();
    QCOMPARE(messages.filter(QStringLiteral("Broadcast to")), QStringList{logged});
    QVERIFY(messages.indexOf(logged)
            > messages.indexOf("DEBUG UDP socket on port 18266 successfully created"));
}

void TestProvisioner::invalidTargetIsRefused_data()
{
    QTest::addColumn<BroadcastTarget>("target");
    QTest::addColumn<QString>("error");
    QTest::newRow("IPv6") << BroadcastTarget{QHostAddress(QStringLiteral("ff02::1")), 0, {}}
                          << "Invalid broadcast target ff02::1, interface index 0";
    QTest::newRow("no address") << BroadcastTarget{QHostAddress(), 0, {}}
                                << "Invalid broadcast target , interface index 0";
    QTest::newRow("negative index")
        << BroadcastTarget{QHostAddress(QHostAddress::Broadcast), -1, {}}
        << "Invalid broadcast target 255.255.255.255, interface index -1";
    // A scoped address carries an adapter's name, which may hold a marker of its own.
    QHostAddress scoped(QStringLiteral("fe80::1"));
    scoped.setScopeId(QStringLiteral("wl%1"));
    QTest::newRow("scoped IPv6 whose adapter name holds %1")
        << BroadcastTarget{scoped, 3, {}}
        << "Invalid broadcast target fe80::1%wl%1, interface index 3";
}

void TestProvisioner::invalidTargetIsRefused()
{
    QFETCH(BroadcastTarget, target);
    QFETCH(QString, error);
    auto provisioner = Provisioner::espTouch();
    const QFuture<void> started = provisioner->start(gardenRequest(), target);
    QVERIFY(started.isFinished());
    QCOMPARE(failureOf(started), error);
    QVERIFY(!provisioner->running());
}

QTEST_GUILESS_MAIN(TestProvisioner)
#include "tst_provisioner.moc"
