// The worker threads that blocking calls run on, off the UI thread: the scanner's, and the
// app's reads of the PC's network and of saved passwords. A pool of its own, so that the
// application's exit waits for such a call for a bounded time only.
#pragma once

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

namespace zel_common {

class WorkerPool
{
public:
    // How long the application's exit waits for the shared pool's running calls: as long as the
    // longest of them may block (a WiFi scan waiting for fresh results).
    static constexpr std::chrono::milliseconds sharedQuitWait{5000};

    virtual ~WorkerPool() = default;

    // Takes the task and runs it on a worker thread, or destroys it unrun when it cannot be
    // started; a task completes whatever waits for it in its destructor too.
    virtual void start(std::unique_ptr<QRunnable> task) = 0;

    // The pool that the process's blocking calls share, bounded by sharedQuitWait.
    static WorkerPool& shared();
};

// Not QThreadPool::globalInstance(): the application object's destructor waits for that one
// without a bound, and it runs what is queued after the application object is gone. This one
// is waited for in QCoreApplication::aboutToQuit, for at most quitWait: tasks not started by
// then are destroyed unrun, and none is started for that application object afterwards.
class BoundedWorkerPool final : public WorkerPool
{
public:
    // The calls wait on the radio and the system's services, not on the processor, so more of
    // them may run at once than there are cores.
    static constexpr int defaultMaxThreads = 4;

    explicit BoundedWorkerPool(std::chrono::milliseconds quitWait,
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

} // namespace zel_common
