// The worker threads of native calls: a call that cannot be started fails instead of staying
// pending, and the application's exit waits for running calls, as long as a scan may take but
// no longer.
#include <atomic>
#include <chrono>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include "method_channel.h"
#include "native/platform_scanner.h"
#include "scan_exceptions.h"
#include "worker_pool.h"

using namespace wifi_scan_desktop;
using namespace zel_common;
using namespace std::chrono_literals;

namespace {

const QString testChannel = QStringLiteral("pool_test_channel");
const QString notStarted =
    QStringLiteral("ChannelException(not_started): The native code could not be started");

// A pool that can start nothing, as when threads run out.
class RefusingPool final : public WorkerPool
{
public:
    void start(std::unique_ptr<QRunnable>) override { ++m_refused; }
    int refused() const { return m_refused; }

private:
    int m_refused = 0;
};

QString failureOf(const QFuture<QVariant>& future)
{
    try {
        future.result();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Runs the application's event loop only to quit it, which is when aboutToQuit comes, and
// says how long that took.
qint64 quitApplication()
{
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    return timer.elapsed();
}

} // namespace

class TestScanThreadPool : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { MethodChannel::setMethodCallHandler(testChannel, {}); }

    void callThatCannotStartFails();
    void exitWaitsAsLongAsAScanMayTake();
    void quitWaitsForARunningCall();
    void quitWaitIsBoundedAndNothingStartsAfterIt();
};

void TestScanThreadPool::callThatCannotStartFails()
{
    std::atomic<bool> ran = false;
    MethodChannel::setMethodCallHandler(testChannel, [&](const QString&, const QVariantList&) {
        ran = true;
        return QVariant(QStringLiteral("[]"));
    });
    RefusingPool pool;
    const auto future = MethodChannel(testChannel, pool).invokeMethod(QStringLiteral("doIt"));
    QCOMPARE(pool.refused(), 1);
    QVERIFY(future.isFinished());
    QCOMPARE(failureOf(future), notStarted);
    QVERIFY(!ran);
}

// The shared pool's bound is set apart from the scanner: a scanner that may block longer would
// be cut off at the exit.
void TestScanThreadPool::exitWaitsAsLongAsAScanMayTake()
{
    QVERIFY(platformScanTimeout() <= WorkerPool::sharedQuitWait);
}

void TestScanThreadPool::quitWaitsForARunningCall()
{
    MethodChannel::setMethodCallHandler(testChannel, [](const QString&, const QVariantList&) {
        QThread::msleep(200);
        return QVariant(QStringLiteral("done"));
    });
    BoundedWorkerPool pool(30s);
    const auto future = MethodChannel(testChannel, pool).invokeMethod(QStringLiteral("doIt"));
    quitApplication();
    QVERIFY(future.isFinished());
    QCOMPARE(future.result(), QVariant(QStringLiteral("done")));
}

void TestScanThreadPool::quitWaitIsBoundedAndNothingStartsAfterIt()
{
    QSemaphore release;
    std::atomic<int> answered = 0;
    MethodChannel::setMethodCallHandler(testChannel, [&](const QString&, const QVariantList&) {
        // Bounded, so that a broken test ends rather than hangs.
        const bool released = release.tryAcquire(1, 20000);
        ++answered;
        return QVariant(released);
    });
    BoundedWorkerPool pool(300ms, 1);
    const MethodChannel channel(testChannel, pool);
    channel.invokeMethod(QStringLiteral("running")); // dropped, as by a screen that closed
    const auto queued = channel.invokeMethod(QStringLiteral("queued"));

    const qint64 quitTook = quitApplication();
    QVERIFY2(quitTook >= 290 && quitTook < 10000, qPrintable(QString::number(quitTook)));
    QVERIFY(queued.isFinished());
    QCOMPARE(failureOf(queued), notStarted);

    const auto late = channel.invokeMethod(QStringLiteral("late"));
    QVERIFY(late.isFinished());
    QCOMPARE(failureOf(late), notStarted);

    // The running call still ends, with nobody waiting for its answer.
    release.release();
    QTRY_COMPARE(answered.load(), 1);
}

QTEST_GUILESS_MAIN(TestScanThreadPool)
#include "tst_scan_thread_pool.moc"
