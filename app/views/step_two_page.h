// The network list of the guided setup, its rows and their password and provisioning dialogs.
#pragma once

#include "wifi_info.h"
#include "wifi_scan_desktop.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace wifi_enroll {
class Provisioner;
class ProvisioningResponse;
} // namespace wifi_enroll

namespace zel {

using wifi_scan_desktop::WifiInfo;

// One row per SSID, the first occurrence of each, the strongest signal first. Throws for a
// network without SSID, and for a missing signal quality as soon as it has to be compared.
QList<WifiInfo> distinctNetworksByQuality(const QList<WifiInfo>& scanned);

class StepTwoPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList ssids READ ssids NOTIFY networksChanged)

public:
    // The scan starts as soon as the screen's state exists: once per opening.
    explicit StepTwoPageState(QObject* parent = nullptr);

    QList<WifiInfo> networks() const { return m_networks; }
    QStringList ssids() const;

signals:
    void networksChanged();

private:
    void getAvailableNetworks();

    QList<WifiInfo> m_networks;
    wifi_scan_desktop::WifiScanDesktop m_wifiScanDesktop;
};

// One row of the list: its SSID, the password typed for it, and one provisioning attempt at a
// time with its dialogs. QML makes a new one each time it builds the row.
class AccessPointTileState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ssid READ ssid WRITE setSsid NOTIFY ssidChanged)
    // The drawn forms of outside text; the exact texts stay in ssid, passwordDialogTitle and
    // resultLines (and so in the accessible names).
    Q_PROPERTY(QString title READ title NOTIFY ssidChanged)
    Q_PROPERTY(QString passwordDialogTitle READ passwordDialogTitle NOTIFY ssidChanged)
    Q_PROPERTY(QString passwordDialogHeading READ passwordDialogHeading NOTIFY ssidChanged)
    Q_PROPERTY(QString selectedSsid READ selectedSsid NOTIFY selectedSsidChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordDialogOpen READ passwordDialogOpen NOTIFY dialogsChanged)
    Q_PROPERTY(bool waitingDialogOpen READ waitingDialogOpen NOTIFY dialogsChanged)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY dialogsChanged)
    Q_PROPERTY(bool resultDialogOpen READ resultDialogOpen NOTIFY dialogsChanged)
    Q_PROPERTY(QStringList resultLines READ resultLines NOTIFY dialogsChanged)
    Q_PROPERTY(QString resultDisplay READ resultDisplay NOTIFY dialogsChanged)

public:
    explicit AccessPointTileState(QObject* parent = nullptr);
    ~AccessPointTileState() override;

    QString ssid() const { return m_ssid; }
    void setSsid(const QString& ssid);
    QString title() const;
    QString passwordDialogTitle() const;
    QString passwordDialogHeading() const;
    QString selectedSsid() const { return m_selectedSsid; }
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    bool passwordDialogOpen() const { return m_passwordDialogOpen; }
    bool waitingDialogOpen() const { return m_waitingDialogOpen; }
    QString waitingText() const { return m_waitingText; }
    bool resultDialogOpen() const { return m_resultDialogOpen; }
    QStringList resultLines() const { return m_resultLines; }
    QString resultDisplay() const { return m_resultDisplay; }

    Q_INVOKABLE void openPasswordDialog();
    // "Back" or a click outside: the typed password stays with the row.
    Q_INVOKABLE void closePasswordDialog();
    Q_INVOKABLE void submit();
    // "Stop" or a click outside the waiting dialog.
    Q_INVOKABLE void stopProvisioning();
    // A click outside the result dialog.
    Q_INVOKABLE void closeResultDialog();
    // "OK": a new home screen covers the result dialog, which stays open beneath it.
    Q_INVOKABLE void acknowledgeResult();

    // The provisioning attempt; throws for a request that cannot be sent, before any dialog.
    void startProvisioning();

signals:
    void ssidChanged();
    void selectedSsidChanged();
    void passwordChanged();
    void dialogsChanged();

private:
    void closeWaitingDialog(const std::optional<wifi_enroll::ProvisioningResponse>& response);
    void showFailure(const QString& message);
    void onDeviceProvisioned(const wifi_enroll::ProvisioningResponse& response);

    QString m_ssid;
    QString m_selectedSsid;
    QString m_password;
    bool m_passwordDialogOpen = false;
    bool m_waitingDialogOpen = false;
    QString m_waitingText;
    bool m_resultDialogOpen = false;
    QStringList m_resultLines;
    QString m_resultDisplay;
    std::unique_ptr<wifi_enroll::Provisioner> m_provisioner;
};

} // namespace zel
