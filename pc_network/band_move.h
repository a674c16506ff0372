// "Use 2.4 GHz for the setup": reads the WiFi adapter's connection, moves it to the strongest
// 2.4 GHz access point of its own network, waits for a snapshot that shows it there, and hands
// it back. Every system call and every wait runs off the UI thread and has a deadline.
#pragma once

#include "network_actions.h"
#include "network_source.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pc_network {

class BandMove : public QObject
{
    Q_OBJECT

public:
    enum class State {
        // Nothing to offer (not on 5 or 6 GHz, no 2.4 GHz access point, not known yet).
        none,
        offered,
        moving,
        moved,
        refused,
        notMoved,
    };

    struct Timing
    {
        // How long a fresh snapshot may take to show the adapter on 2.4 GHz.
        std::chrono::milliseconds wait{std::chrono::seconds(20)};
        std::chrono::milliseconds poll{std::chrono::milliseconds(750)};
    };

    struct Services
    {
        std::shared_ptr<NetworkActions> actions;
        std::shared_ptr<NetworkSource> source;
        // A failed hand-back, in words; called on a worker thread.
        std::function<void(const QString&)> reportHandBackFailure;
        Timing timing{};
    };

    explicit BandMove(Services services, QObject* parent = nullptr);
    // Hands back what this object moved: leaving the screen or closing the app is a way out too.
    ~BandMove() override;

    BandMove(const BandMove&) = delete;
    BandMove& operator=(const BandMove&) = delete;

    // Reads the system's connection and offers the move when the snapshot and it agree.
    void check(const NetworkSnapshot& snapshot);
    // Only while offered.
    void move();
    // Only if this object moved the adapter, and once per move.
    void handBack();

    State state() const { return m_state; }
    QByteArray ssid() const { return m_connection ? m_connection->ssid : QByteArray(); }
    // Empty unless a move was tried.
    QString sentence() const;
    // Number of hand-backs this object asked for (what tests and the support report look at).
    int handBacks() const { return m_handBacks; }

signals:
    void changed();

private:
    void setState(State state);

    Services m_services;
    State m_state = State::none;
    std::optional<WifiConnection> m_connection;
    // Recorded before the move is asked for, and dropped once it has run.
    std::optional<HandBack> m_undo;
    QString m_reason;
    int m_handBacks = 0;
    // Which check a reading belongs to: an older one is dropped.
    quint64 m_round = 0;
};

} // namespace pc_network
