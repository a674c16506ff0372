// The access point mode screen: the manual setup road through the controller's own network.
#pragma once

#include "new_devices_state.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pc_network {
class ApJoin;
}

namespace zel {

// What the user does to make the controller open its temporary access point.
QString accessPointInstructions();

// The controller serves its setup page here on its own access point.
inline const QString controllerSetupUrl = QStringLiteral("http://192.168.1.2/#");

// Opens the setup page after asking whether it can be opened. Fails with
// "Could not launch <url>" when the opener says no; nothing is opened then.
QFuture<void> openControllerSetupPage();

class ApPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString instructions READ instructions CONSTANT)
    // "Join it for me": offered where the platform can change this PC's network.
    Q_PROPERTY(bool joinOffered READ joinOffered CONSTANT)
    Q_PROPERTY(bool joinBusy READ joinBusy NOTIFY joinChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY joinChanged)
    // As drawn (the PC's own network name isolated within it) and as a screen reader says it.
    Q_PROPERTY(QString joinSentence READ joinSentence NOTIFY joinChanged)
    Q_PROPERTY(QString joinSpokenSentence READ joinSpokenSentence NOTIFY joinChanged)
    // Back on its own network after a join: "Find new devices" looks for the hosts that joined
    // it since (the controller, with an address the app does not know yet).
    Q_PROPERTY(bool findOffered READ findOffered NOTIFY joinChanged)
    Q_PROPERTY(zel::NewDevicesState* newDevices READ newDevices CONSTANT)

public:
    explicit ApPageState(QObject* parent = nullptr);
    // Leaving the screen takes this PC back to its own network.
    ~ApPageState() override;

    QString instructions() const { return accessPointInstructions(); }
    bool joinOffered() const { return m_join != nullptr; }
    bool joinBusy() const;
    bool canGoBack() const;
    QString joinSentence() const;
    QString joinSpokenSentence() const;
    bool findOffered() const { return m_findOffered; }
    NewDevicesState* newDevices() const { return m_newDevices; }

    // Button handlers start their work and return; failures reach the unhandled-error path.
    Q_INVOKABLE void openNetworkList();
    Q_INVOKABLE void openWebBrowser();
    Q_INVOKABLE void joinForMe();
    Q_INVOKABLE void backToMyNetwork();

signals:
    void joinChanged();
    // While this PC is still on its own network, just before it joins the controller's.
    void joinStarting();
    // After this PC has been handed back to the network it was on before.
    void returnedHome();

private:
    std::unique_ptr<pc_network::ApJoin> m_join;
    // Takes its record of the home network's hosts as the join starts.
    NewDevicesState* m_newDevices = nullptr;
    bool m_findOffered = false;
};

} // namespace zel
