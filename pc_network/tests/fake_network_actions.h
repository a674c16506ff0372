// NetworkActions for tests: answers with the connection the test gives, records every call, and
// tells the test of an accepted move.
#pragma once

#include "network_actions.h"
#include "network_source.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <functional>
#include <memory>

namespace pc_network::testing {

// Read on worker threads while the test sets it.
class FakeSnapshotSource final : public NetworkSource
{
public:
    void set(const NetworkSnapshot& snapshot)
    {
        const QMutexLocker lock(&m_mutex);
        m_snapshot = snapshot;
    }
    NetworkSnapshot read() override
    {
        const QMutexLocker lock(&m_mutex);
        return m_snapshot;
    }

private:
    QMutex m_mutex;
    NetworkSnapshot m_snapshot;
};

class FakeNetworkActions final : public NetworkActions
{
public:
    std::optional<WifiConnection> connection;
    // What the system answers to a move and to a hand-back (empty: accepted).
    QString moveError;
    QString handBackError;
    // Called on the worker thread for an accepted move (a test makes its source show it).
    std::function<void(const HeardAccessPoint&)> onMove;
    // What a scan hears, how a join is answered and what leaving says (empty: accepted).
    std::optional<WifiScan> scan;
    JoinResult joinAnswer;
    QString leaveError;
    // Called on the worker thread before a join is answered (a test may hold it there).
    std::function<void()> onJoin;

    std::optional<WifiConnection> wifiConnection() override
    {
        const QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("read");
        return connection;
    }
    ActionResult moveTo(const WifiConnection& wifi, const HeardAccessPoint& accessPoint) override
    {
        const QMutexLocker lock(&m_mutex);
        m_calls
            << QStringLiteral("move %1 %2 %3").arg(wifi.connection, wifi.device, accessPoint.id);
        if (moveError.isEmpty() && onMove)
            onMove(accessPoint);
        return {moveError};
    }
    ActionResult handBack(const HandBack& handBack) override
    {
        const QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("hand back %1 %2").arg(handBack.connection, handBack.device);
        return {handBackError};
    }
    std::optional<WifiScan> scanWifi() override
    {
        const QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("scan");
        return scan;
    }
    JoinResult joinOpen(const QString& device, const QByteArray& ssid,
                        const HeardAccessPoint& accessPoint) override
    {
        std::function<void()> hold;
        {
            const QMutexLocker lock(&m_mutex);
            m_calls << QStringLiteral("join %1 %2 %3")
                           .arg(device, QString::fromUtf8(ssid), accessPoint.id);
            hold = onJoin;
        }
        if (hold)
            hold();
        const QMutexLocker lock(&m_mutex);
        return joinAnswer;
    }
    ActionResult leave(const TemporaryJoin& join) override
    {
        const QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("leave %1 %2").arg(join.connection, join.active);
        return {leaveError};
    }
    QStringList calls() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// On "Home" at 5180 MHz through wlan0, with a 2.4 GHz access point "two" of it heard.
inline WifiConnection homeOnFiveGHz()
{
    WifiConnection wifi;
    wifi.device = QStringLiteral("dev0");
    wifi.connection = QStringLiteral("conn0");
    wifi.accessPoint = QStringLiteral("five");
    wifi.ssid = "Home";
    wifi.frequencyMHz = 5180;
    wifi.heard = {{QStringLiteral("five"), "Home", 5180, 80},
                  {QStringLiteral("two"), "Home", 2437, 40}};
    return wifi;
}

inline NetworkSnapshot snapshotOnHome(int frequency)
{
    NetworkSnapshot snapshot;
    snapshot.read = true;
    snapshot.wifi = WifiLink{Adapter{QStringLiteral("wlan0"), QStringLiteral("wlan0"), 3, {}}, true,
                             "Home", frequency, false};
    return snapshot;
}

} // namespace pc_network::testing
