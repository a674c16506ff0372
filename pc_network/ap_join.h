// "Join it for me": joins this PC to the controller's own access point with a connection that
// nothing keeps, waits for an address on the controller's network, and brings the PC back to the
// connection it had before on every way out. The decisions are pure functions; ApJoin runs them
// with every system call off the UI thread.
#pragma once

#include "network_actions.h"
#include "network_source.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pc_network {

// The network the controller opens in AP Mode, as its radio carries the name.
inline const QByteArray controllerNetworkName = QByteArrayLiteral("ZEL_RM318_Temp");
// How long the controller keeps that network open.
inline constexpr std::chrono::minutes controllerNetworkTime{5};

// The strongest access point that carries exactly the controller's network name.
std::optional<HeardAccessPoint> controllerAccessPoint(const WifiScan& scan);

// The WiFi adapter is connected to the controller's network and has an address on the subnet of
// `controller` (host order): only then does the controller's page answer.
bool onControllerNetwork(const NetworkSnapshot& snapshot, std::uint32_t controller);

// What returns the PC afterwards: the connection that was active before, unless there was none
// or it was the controller's own network already.
std::optional<HandBack> handBackBefore(const std::optional<WifiConnection>& before);

// Whole minutes surely left of the controller's five, counted from the join (rounded down, so
// 4 at the join; never below 0).
int minutesLeft(std::chrono::milliseconds sinceJoin);

enum class ApJoinWayOut {
    // "Back to my network".
    backToMyNetwork,
    // The screen was left or the app closed.
    leftScreen,
    // A snapshot no longer shows the adapter on the controller's network.
    networkGone,
    // No address on the controller's network within the wait.
    noAddress,
    // The system refused the join: nothing changed.
    joinRefused,
};

struct ApJoinUndo
{
    bool leave = false;
    bool handBack = false;
    // The screen then says where the PC is and what comes next.
    bool announce = false;

    friend bool operator==(const ApJoinUndo&, const ApJoinUndo&) = default;
};

ApJoinUndo undoFor(ApJoinWayOut wayOut, bool joinMade, bool handBackRecorded);

enum class ApJoinOutcome {
    noWifi,
    notInRange,
    refused,
    joined,
    // After "Back to my network", the network gone or no address: the PC has left it.
    returned,
};

struct ApJoinWords
{
    // The system's own words for a refusal.
    QString reason;
    int minutesLeft = 0;
    // Why the PC left (for `returned`).
    ApJoinWayOut wayOut = ApJoinWayOut::backToMyNetwork;
    // The network handed back to, when that hand-back was accepted, as the screen shows it.
    std::optional<QString> backOn;
};

QString apJoinSentence(ApJoinOutcome outcome, const ApJoinWords& words);

// The console line and the support report's sentence when leaving or going back fails.
QString leaveFailureSentence(const QString& reason);
QString returnFailureSentence(const QByteArray& home, const QString& reason);

class ApJoin : public QObject
{
    Q_OBJECT

public:
    enum class State {
        idle,
        scanning,
        joining,
        waitingForAddress,
        joined,
        leaving,
        // Ended: sentence() says how.
        noWifi,
        notInRange,
        refused,
        returned,
    };

    struct Timing
    {
        // How long the adapter may take to get an address on the controller's network.
        std::chrono::milliseconds addressWait{std::chrono::seconds(30)};
        // How often a fresh snapshot is read while waiting for the address, and once joined.
        std::chrono::milliseconds poll{std::chrono::seconds(1)};
        std::chrono::milliseconds watch{std::chrono::seconds(3)};
    };

    struct Services
    {
        std::shared_ptr<NetworkActions> actions;
        std::shared_ptr<NetworkSource> source;
        // The controller's address on its own network (host order).
        std::uint32_t controller = 0;
        // A failed leave or hand-back, in words; called on a worker thread.
        std::function<void(const QString&)> reportFailure;
        Timing timing{};
    };

    explicit ApJoin(Services services, QObject* parent = nullptr);
    // Leaving the screen or closing the app is a way out too: whatever was joined is left and
    // the PC handed back, also when the join is still under way.
    ~ApJoin() override;

    ApJoin(const ApJoin&) = delete;
    ApJoin& operator=(const ApJoin&) = delete;

    // From idle or an ended state.
    void start();
    // Only while joining, waiting or joined.
    void backToMyNetwork();

    State state() const { return m_state; }
    // What the screen says now; empty while idle. `show` draws the name of the PC's own network
    // (outside text) inside the sentence.
    QString sentence(const std::function<QString(const QByteArray&)>& show = {}) const;
    bool busy() const;
    // While joining, waiting or joined: "Back to my network" is offered.
    bool canGoBack() const;

signals:
    void changed();
    // On the PC's own network still, just before the join is asked for.
    void joinStarting();
    // The adapter has an address on the controller's network.
    void joined();
    // The connection that was active before is active again.
    void returnedHome();

private:
    struct Flight;

    void setState(State state);
    void onScanned(const std::optional<WifiConnection>& before,
                   const std::optional<WifiScan>& scan);
    void onJoinAnswered(const JoinResult& result);
    void poll();
    void onSnapshot(const NetworkSnapshot& snapshot);
    void wayOut(ApJoinWayOut wayOut);

    Services m_services;
    State m_state = State::idle;
    // Shared with the worker that makes the join, so that a join answered after this object is
    // gone is still undone.
    std::shared_ptr<Flight> m_flight;
    std::optional<QByteArray> m_home;
    bool m_backOnHome = false;
    ApJoinWords m_words;
    QElapsedTimer m_since;
    QTimer m_pollTimer;
    QTimer m_minuteTimer;
    bool m_reading = false;
};

} // namespace pc_network
