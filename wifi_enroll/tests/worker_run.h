// One provisioning worker on a thread of its own, wired by the provisioner's own newWorkerThread,
// with its events recorded on the test's thread: what crosses the threads, without reading log
// lines.
#pragma once

#include "esp_worker.h"

#include <QStringList>
#include <QThread>

#include <memory>

class WorkerRun : public QObject
{
    Q_OBJECT
public:
    explicit WorkerRun(const wifi_enroll::ProvisioningRequest& request)
        : m_job(
            wifi_enroll::EspWorker(request, wifi_enroll::libraryLogger(), wifi_enroll::EspTouch())),
          m_thread(wifi_enroll::newWorkerThread(
                       this, &WorkerRun::jobPosted, this,
                       [this](const wifi_enroll::EspWorkerEvent& event) { record(event); })
                       .thread)
    {
        m_thread->start();
    }

    ~WorkerRun() override
    {
        m_thread->requestInterruption();
        m_thread->quit();
        m_thread->wait();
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
    std::unique_ptr<QThread> m_thread;
    QStringList m_events;
};
