// One provisioning worker on a thread of its own, wired as the provisioner wires it, with its
// events recorded on the test's thread: what crosses the threads, without reading log lines.
#pragma once

#include "esp_worker.h"

#include <QStringList>
#include <QThread>

class WorkerRun : public QObject
{
    Q_OBJECT
public:
    explicit WorkerRun(const wifi_enroll::ProvisioningRequest& request)
        : m_job(
            wifi_enroll::EspWorker(request, wifi_enroll::libraryLogger(), wifi_enroll::EspTouch()))
    {
        m_thread.setObjectName(QStringLiteral("wifi_enroll worker"));
        auto* worker = new wifi_enroll::EspWorkerIsolate;
        worker->moveToThread(&m_thread);
        connect(&m_thread, &QThread::started, worker,
                &wifi_enroll::EspWorkerIsolate::provisioningIsolate);
        connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
        connect(this, &WorkerRun::jobPosted, worker,
                &wifi_enroll::EspWorkerIsolate::startProvisioning);
        connect(worker, &wifi_enroll::EspWorkerIsolate::eventPosted, this, &WorkerRun::record);
        m_thread.start();
    }

    ~WorkerRun() override
    {
        m_thread.requestInterruption();
        m_thread.quit();
        m_thread.wait();
    }

    // "init", "started", "response <text form>" or "exception <message>", in order of arrival.
    const QStringList& events() const { return m_events; }

signals:
    void jobPosted(const wifi_enroll::EspWorker& job);

private:
    void record(const wifi_enroll::EspWorkerEvent& event)
    {
        using Type = wifi_enroll::EspWorkerEventType;
        switch (event.type()) {
        case Type::init:
            m_events << QStringLiteral("init");
            emit jobPosted(m_job);
            break;
        case Type::exception:
            m_events << QStringLiteral("exception ") + event.error().message();
            break;
        case Type::started: m_events << QStringLiteral("started"); break;
        case Type::response:
            m_events << QStringLiteral("response ") + event.response().toString();
            break;
        }
    }

    wifi_enroll::EspWorker m_job;
    QThread m_thread;
    QStringList m_events;
};
