// Quitting with worker threads still around: a prompt one is waited for, a hung one is given up
// on after the bound and left alone rather than deleted while it runs.
#include "log_capture.h"
#include "worker_threads.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace wifi_enroll;

class TestWorkerThreads : public QObject
{
    Q_OBJECT
private slots:
    void quitWaitsABoundedTimeForWorkerThreads();
};

void TestWorkerThreads::quitWaitsABoundedTimeForWorkerThreads()
{
    LogCapture log;
    // Stands for a worker stuck in a system call: it cannot see the request to end.
    QSemaphore release;
    QPointer<QThread> hung = new QThread;
    connect(hung, &QThread::started, [&release] { release.tryAcquire(1, 30000); });
    QPointer<QThread> prompt = new QThread;
    adoptWorkerThread(hung);
    adoptWorkerThread(prompt);
    hung->start();
    prompt->start();

    QElapsedTimer quitting;
    quitting.start();
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    qInfo("quitting waited %lld ms for the worker threads (bound %lld ms)",
          static_cast<long long>(quitting.elapsed()),
          static_cast<long long>(workerQuitBound.count()));

    QVERIFY(prompt && prompt->isFinished());
    QVERIFY(hung && hung->isRunning());
    QCOMPARE(log.messages(),
             QStringList{"WARNING Worker threads still running after 2000 ms: 1, left undeleted"});

    // Once it does end, it goes like any other.
    release.release();
    QTRY_VERIFY(!hung);
    QTRY_VERIFY(!prompt);
}

QTEST_GUILESS_MAIN(TestWorkerThreads)
#include "tst_worker_threads.moc"
