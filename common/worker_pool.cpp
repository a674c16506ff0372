// The shared worker threads and their bounded wait at the application's exit.
#include "worker_pool.h"

#include <QMutexLocker>

namespace zel_common {

WorkerPool& WorkerPool::shared()
{
    // Never destroyed: at the process's exit QThreadPool's destructor would wait for a stuck
    // call without a bound; the bounded wait has been made at aboutToQuit by then.
    static BoundedWorkerPool* const pool = new BoundedWorkerPool(sharedQuitWait);
    return *pool;
}

BoundedWorkerPool::BoundedWorkerPool(std::chrono::milliseconds quitWait, int maxThreads)
    : m_quitWait(quitWait)
{
    m_pool.setMaxThreadCount(maxThreads);
}

void BoundedWorkerPool::start(std::unique_ptr<QRunnable> task)
{
    const QMutexLocker lock(&m_mutex);
    QCoreApplication* const application = QCoreApplication::instance();
    if (application != m_application) {
        m_application = application;
        m_quitting = false;
        if (application) {
            // Direct: the wait has to hold aboutToQuit itself, whichever thread made the pool.
            QObject::connect(
                application, &QCoreApplication::aboutToQuit, &m_pool, [this] { quit(); },
                Qt::DirectConnection);
        }
    }
    if (m_quitting)
        return; // the task is destroyed here, unrun
    task->setAutoDelete(true);
    m_pool.start(task.release());
}

void BoundedWorkerPool::quit()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_quitting = true;
    }
    m_pool.clear();
    m_pool.waitForDone(int(m_quitWait.count()));
}

} // namespace zel_common
