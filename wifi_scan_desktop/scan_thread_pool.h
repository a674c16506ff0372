// The worker threads that the native scanner's calls run on: a pool that belongs to this
// module, so that the application's exit waits for a scan for a bounded time only.
#pragma once

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

namespace wifi_scan_desktop {

class ScanThreadPool
{
public:
    virtual ~ScanThreadPool() = default;

    // Takes the task and runs it on a worker thread, or destroys it unrun when it cannot be
    // started; a task completes whatever waits for it in its destructor too.
    virtual void start(std::unique_ptr<QRunnable> task) = 0;

    // The pool of the module's method channels, bounded by the platform scanner's time-out.
    static ScanThreadPool& shared();
};

// Not QThreadPool::globalInstance(): the application object's destructor waits for that one
// without a bound, and it runs what is queued after the application object is gone. This one
// is waited for in QCoreApplication::aboutToQuit, for at most quitWait: tasks not started by
// then are destroyed unrun, and none is started for that application object afterwards.
class BoundedScanThreadPool final : public ScanThreadPool
{
public:
    // Scans wait on the radio and the system's wireless service, not on the processor, so
    // more of them may run at once than there are cores.
    static constexpr int defaultMaxThreads = 4;

    explicit BoundedScanThreadPool(std::chrono::milliseconds quitWait,
                                   int maxThreads = defaultMaxThreads);

    void start(std::unique_ptr<QRunnable> task) override;

private:
    void quit();

    const std::chrono::milliseconds m_quitWait;
    QMutex m_mutex;
    QPointer<QCoreApplication> m_application;
    bool m_quitting = false;
    // Last, so that it goes first, and with it the aboutToQuit connection that uses the rest.
    QThreadPool m_pool;
};

} // namespace wifi_scan_desktop
