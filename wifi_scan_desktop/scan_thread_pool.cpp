// The scan module's worker threads and their bounded wait at the application's exit.
#include "scan_thread_pool.h"

#include <QMutexLocker>

#include "native/platform_scanner.h"

namespace wifi_scan_desktop {

ScanThreadPool& ScanThreadPool::shared()
{
    // Never destroyed: at the process's exit QThreadPool's destructor would wait for a stuck
    // scanner without a bound; the bounded wait has been made at aboutToQuit by then.
    static BoundedScanThreadPool* const pool = new BoundedScanThreadPool(platformScanTimeout());
    return *pool;
}

BoundedScanThreadPool::BoundedScanThreadPool(std::chrono::milliseconds quitWait, int maxThreads)
    : m_quitWait(quitWait)
{
    m_pool.setMaxThreadCount(maxThreads);
}

void BoundedScanThreadPool::start(std::unique_ptr<QRunnable> task)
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

void BoundedScanThreadPool::quit()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_quitting = true;
    }
    m_pool.clear();
    m_pool.waitForDone(int(m_quitWait.count()));
}

} // namespace wifi_scan_desktop
