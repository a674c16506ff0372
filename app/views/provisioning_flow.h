// One provisioning attempt of the network list and its two dialogs: the waiting dialog while the
// broadcast runs and the result dialog once a controller has answered.
#pragma once

#include "broadcast_route.h"
#include "lan_route.h"
#include "network_snapshot.h"
#include "new_devices.h"
#include "platform/held_secrets.h"
#include "platform/provisioning_session.h"
#include "support_report.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace zel {

struct SubmittedMessage;

// Owned by the network list's state, so an attempt and its dialogs live as long as the screen,
// whatever happens to the row that started it. One attempt at a time: a new one replaces the
// last (the waiting dialog is modal, so the user cannot start two).
class ProvisioningFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The network list's state owns the provisioning flow")
    Q_PROPERTY(QString selectedSsid READ selectedSsid NOTIFY dialogsChanged)
    Q_PROPERTY(bool waitingDialogOpen READ waitingDialogOpen NOTIFY dialogsChanged)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY dialogsChanged)
    // Below the waiting text once the wait has gone on without an answer: how long, the likely
    // causes and what else to try, drawn one per line and kept up to date. Empty until then.
    Q_PROPERTY(QString waitingHelp READ waitingHelp NOTIFY dialogsChanged)
    // Hosts that joined this PC's LAN during a long wait and serve a web page, closest first, at
    // most three: one map each (address, text as drawn). Empty until the first is found.
    Q_PROPERTY(QVariantList newDevices READ newDevices NOTIFY dialogsChanged)
    Q_PROPERTY(bool resultDialogOpen READ resultDialogOpen NOTIFY dialogsChanged)
    // The exact lines, and the same lines as drawn (the network name isolated and on one line).
    Q_PROPERTY(QStringList resultLines READ resultLines NOTIFY dialogsChanged)
    Q_PROPERTY(QString resultDisplay READ resultDisplay NOTIFY dialogsChanged)

public:
    explicit ProvisioningFlow(QObject* parent = nullptr);
    ~ProvisioningFlow() override;

    QString selectedSsid() const { return m_selectedSsid; }
    bool waitingDialogOpen() const { return m_waitingDialogOpen; }
    QString waitingText() const { return m_waitingText; }
    QString waitingHelp() const { return m_waitingHelp; }
    QVariantList newDevices() const;
    bool resultDialogOpen() const { return m_resultDialogOpen; }
    QStringList resultLines() const { return m_resultLines; }
    QString resultDisplay() const { return m_resultDisplay; }

    // How long a wait goes without an answer before the dialog explains it.
    static constexpr std::int64_t explainAfterMicroseconds = 45'000'000;
    // A long wait looks for new devices on the LAN from then on, once per this period.
    static constexpr std::int64_t searchAgainMicroseconds = 30'000'000;
    // How long a Submit waits for the network snapshot before deciding without it.
    static constexpr std::int64_t snapshotWaitMicroseconds = 3'000'000;
    // How often the wait reads the clock, as the clock asks (a test's clock is read at once).
    static constexpr std::chrono::milliseconds waitPollInterval{500};

    // What is known of the PC's network: it names the WiFi adapter that the broadcast is held
    // to, and the causes a long wait names. A start waits for it (at most 3 s).
    void setNetworkSnapshot(const pc_network::NetworkSnapshot& snapshot);
    bool networkSnapshotKnown() const { return m_snapshotKnown; }

    // Opens the waiting dialog and starts the broadcast, once the snapshot is known. Throws for
    // a request that cannot be sent, before any dialog opens. When no adapter may carry the
    // broadcast, nothing is sent and the dialog says why. `passwordDiffersFromSaved`: the
    // password dialog warned, at "Submit", that this is not the password this PC keeps for the
    // network; a long wait then names it first.
    void start(const QString& ssid, const QString& password, bool passwordDiffersFromSaved = false);

    // "Stop", Escape or a click outside the waiting dialog.
    Q_INVOKABLE void stopProvisioning();
    // "Use this address" of an offered device: stored as an answer's address and BSSID, and the
    // wait ends as with an answer. Anything but an offered address is ignored.
    Q_INVOKABLE void useNewDevice(const QString& address);
    // "Open its page": the device's web page in the browser; the wait goes on.
    Q_INVOKABLE void openNewDevice(const QString& address);
    // Escape or a click outside the result dialog.
    Q_INVOKABLE void closeResultDialog();
    // "OK": a new home screen covers the result dialog, which stays open beneath it.
    Q_INVOKABLE void acknowledgeResult();

signals:
    void dialogsChanged();

private:
    void closeWaitingDialog(const std::optional<wifi_enroll::ProvisioningResponse>& response);
    void endWaitWith(const std::optional<wifi_enroll::ProvisioningResponse>& response,
                     const QString& outcome, const QString& waitEnded);
    void recordBaseline(const pc_network::KernelView& kernel,
                        const pc_network::BroadcastRoute& route);
    void searchNewDevices(std::int64_t waited);
    void onNewDevices(const QList<pc_network::NewDevice>& found);
    const pc_network::NewDevice* offered(const QString& address) const;
    void showFailure(const QString& message);
    void onDeviceProvisioned(const wifi_enroll::ProvisioningResponse& response);
    void storeAddress(const wifi_enroll::ProvisioningResponse& response);
    void showNotSaved(const SubmittedMessage& message);
    void checkWait();
    void endWait();
    void launch();
    std::function<void(const std::exception&)> failureHandler();
    // The attempt as support sees it, recorded at its start and again when it ends.
    void endAttempt(const QString& outcome, const QString& waitEnded);

    QString m_selectedSsid;
    bool m_waitingDialogOpen = false;
    QString m_waitingText;
    QString m_waitingHelp;
    pc_network::NetworkSnapshot m_snapshot;
    bool m_snapshotKnown = false;
    // Accepted, waiting for the snapshot before it is sent.
    std::optional<wifi_enroll::ProvisioningRequest> m_pendingRequest;
    std::int64_t m_waitStarted = 0;
    // The LAN as the broadcast's adapter knew it at the start, and the search after it.
    std::unique_ptr<pc_network::NewDeviceSearch> m_newDeviceSearch;
    std::int64_t m_nextSearchAt = 0;
    std::vector<pc_network::NewDevice> m_offers;
    bool m_passwordDiffersFromSaved = false;
    // Polls the injected clock at the interval it gives, so that a test moves time on instead of
    // waiting for it.
    QTimer m_waitTimer;
    bool m_resultDialogOpen = false;
    QStringList m_resultLines;
    QString m_resultDisplay;
    std::unique_ptr<ProvisioningSession> m_session;
    pc_network::SetupAttempt m_attempt;
    bool m_attemptEnded = true;
    // Kept out of the diagnostics that support sees while this attempt may quote it.
    std::unique_ptr<HeldSecret> m_heldPassword;
};

} // namespace zel
