// The process's list of live worker threads and its hooks into the application's end.
#include "worker_threads.h"

#include "logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QThread>

#include <optional>

namespace wifi_enroll {

namespace {

struct WorkerThreads
{
    QList<QPointer<QThread>> threads;
    // Shared by aboutToQuit and the post routine, so that both together wait no longer than the
    // bound; a test program ends without an event loop and reaches only the second.
    std::optional<QDeadlineTimer> quitDeadline;
    bool reported = false;
    QPointer<QCoreApplication> hookedApplication;
};

WorkerThreads& workerThreads()
{
    static WorkerThreads state;
    return state;
}

void endWorkerThreads()
{
    WorkerThreads& state = workerThreads();
    if (!state.quitDeadline)
        state.quitDeadline = QDeadlineTimer(workerQuitBound);
    for (const QPointer<QThread>& thread : std::as_const(state.threads)) {
        if (!thread)
            continue;
        thread->requestInterruption();
        thread->quit();
    }
    int stillRunning = 0;
    for (const QPointer<QThread>& thread : std::as_const(state.threads)) {
        if (thread && !thread->wait(*state.quitDeadline))
            ++stillRunning;
    }
    if (stillRunning > 0 && !state.reported) {
        state.reported = true;
        libraryLogger().warning(
            QStringLiteral("Worker threads still running after %1 ms: %2, left undeleted")
                .arg(workerQuitBound.count())
                .arg(stillRunning));
    }
}

void deleteFinishedWorkerThreads()
{
    endWorkerThreads();
    WorkerThreads& state = workerThreads();
    for (const QPointer<QThread>& thread : std::as_const(state.threads)) {
        if (thread && thread->isFinished())
            delete thread.data();
    }
    state.threads.clear();
}

void hookApplicationEnd()
{
    WorkerThreads& state = workerThreads();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || state.hookedApplication == application)
        return;
    state.hookedApplication = application;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &endWorkerThreads);
    qAddPostRoutine(deleteFinishedWorkerThreads);
}

} // namespace

void adoptWorkerThread(QThread* thread)
{
    hookApplicationEnd();
    WorkerThreads& state = workerThreads();
    state.threads.removeAll(QPointer<QThread>());
    state.threads.append(thread);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

} // namespace wifi_enroll
