// A scanner instance for tests: answers with a given JSON text, with no value, with an
// error, or not at all until told to. Install it with WifiScanDesktopPlatform::setInstance.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QFuture>
#include <QPromise>
#include <QString>

#include "scan_exceptions.h"
#include "wifi_scan_desktop_platform_interface.h"

namespace wifi_scan_desktop {

// Stands in for the scanner in tests and settles each scan's future according to the behaviour
// chosen at construction. The factory functions create the fake and load what it will answer with;
// getAvailableNetworks() then finishes its promise at once or, for Never, keeps it in m_pending
// until the test settles it. The call counter and the pending list are plain members without a
// lock.
class FakeWifiScanDesktopPlatform : public WifiScanDesktopPlatform
{
public:
    enum class Behaviour { Answer, NoValue, Fail, Never };

    static std::shared_ptr<FakeWifiScanDesktopPlatform> answering(QString json)
    {
        auto fake = std::make_shared<FakeWifiScanDesktopPlatform>(Behaviour::Answer);
        fake->m_json = std::move(json);
        return fake;
    }

    static std::shared_ptr<FakeWifiScanDesktopPlatform> answeringNoValue()
    {
        return std::make_shared<FakeWifiScanDesktopPlatform>(Behaviour::NoValue);
    }

    static std::shared_ptr<FakeWifiScanDesktopPlatform> failing(std::exception_ptr error)
    {
        auto fake = std::make_shared<FakeWifiScanDesktopPlatform>(Behaviour::Fail);
        fake->m_error = std::move(error);
        return fake;
    }

    // The code is fixed to "error", so the message "gone" prints as "ChannelException(error):
    // gone".
    static std::shared_ptr<FakeWifiScanDesktopPlatform> failing(const QString& message)
    {
        return failing(std::make_exception_ptr(ChannelException(QStringLiteral("error"), message)));
    }

    // Calls stay pending until answerPending() or failPending(); dropping the fake cancels them.
    static std::shared_ptr<FakeWifiScanDesktopPlatform> never()
    {
        return std::make_shared<FakeWifiScanDesktopPlatform>(Behaviour::Never);
    }

    explicit FakeWifiScanDesktopPlatform(Behaviour behaviour) : m_behaviour(behaviour) {}

    QFuture<std::optional<QString>> getAvailableNetworks() override
    {
        ++m_calls;
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        // Taken before the switch, because the Never case moves the promise away.
        QFuture<std::optional<QString>> future = promise->future();
        promise->start();
        switch (m_behaviour) {
        case Behaviour::Answer:
            promise->addResult(std::optional<QString>(m_json));
            promise->finish();
            break;
        case Behaviour::NoValue:
            // An empty optional is still a result: the future finishes successfully and holds "no
            // value", which differs from a failure.
            promise->addResult(std::optional<QString>());
            promise->finish();
            break;
        case Behaviour::Fail:
            // The exception has to be set before finish(); a finished promise takes no more
            // outcomes.
            promise->setException(m_error);
            promise->finish();
            break;
        case Behaviour::Never: m_pending.push_back(std::move(promise)); break;
        }
        return future;
    }

    int callCount() const { return m_calls; }
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

    void answerPending(const std::optional<QString>& answer)
    {
        // The list is emptied before any promise finishes, so a continuation that scans again adds
        // to a fresh m_pending instead of changing the one being looped over. A second call
        // without new scans does nothing.
        for (auto& promise : std::exchange(m_pending, {})) {
            promise->addResult(answer);
            promise->finish();
        }
    }

    void failPending(const std::exception_ptr& failure)
    {
        // Takes the list out first for the same reason as answerPending().
        for (auto& promise : std::exchange(m_pending, {})) {
            promise->setException(failure);
            promise->finish();
        }
    }

private:
    Behaviour m_behaviour;
    QString m_json;
    std::exception_ptr m_error;
    std::vector<std::shared_ptr<QPromise<std::optional<QString>>>> m_pending;
    int m_calls = 0;
};

} // namespace wifi_scan_desktop
