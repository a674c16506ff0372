// Saved WiFi passwords that the test sets, and which networks were asked for.
#pragma once

#include "saved_password.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>

namespace zel::testing {

// Asked on a worker thread while the test may set it.
class FakeSavedPasswords final : public pc_network::SavedPasswordLookup
{
public:
    void set(const QByteArray& ssid, const QString& password)
    {
        const QMutexLocker lock(&m_mutex);
        m_passwords.insert(ssid, password);
    }
    // Each lookup waits until release() lets it answer.
    void hold()
    {
        const QMutexLocker lock(&m_mutex);
        m_held = true;
    }
    void release(int count = 1) { m_gate.release(count); }
    QList<QByteArray> asked() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_asked;
    }

    std::optional<QString> passwordFor(const QByteArray& ssid) override
    {
        bool held = false;
        {
            const QMutexLocker lock(&m_mutex);
            m_asked << ssid;
            held = m_held;
        }
        if (held)
            m_gate.acquire();
        const QMutexLocker lock(&m_mutex);
        const auto found = m_passwords.constFind(ssid);
        if (found == m_passwords.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    mutable QMutex m_mutex;
    QHash<QByteArray, QString> m_passwords;
    QList<QByteArray> m_asked;
    bool m_held = false;
    QSemaphore m_gate;
};

} // namespace zel::testing
