// The network list of the guided setup: the scan, and the rows with their password dialogs.
#pragma once

#include "band_move.h"
#include "network_snapshot.h"
#include "platform/held_secrets.h"
#include "provisioning_flow.h"
#include "wifi_info.h"
#include "wifi_scan_desktop.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

#include <memory>
#include <optional>

namespace zel {

using wifi_scan_desktop::WifiInfo;

// One row per SSID, the first occurrence of each, the strongest signal first. Throws for a
// network without SSID, and for a missing signal quality as soon as it has to be compared.
QList<WifiInfo> distinctNetworksByQuality(const QList<WifiInfo>& scanned);

// What a row says of a network's security: only what the scan reported (a scan that tells
// nothing of security makes a network neither secured nor open).
enum class RowSecurity { unknown, secured, open };
RowSecurity rowSecurity(const WifiInfo& network);
// Empty for `unknown`: then the row shows no security icon.
QString securityDescription(RowSecurity security);

// Bars of the row's signal icon, 1 to 4, from a signal quality of 0 to 100 (NetworkManager's
// strength, Windows' link quality); 0 when the scan gave no quality, and then no icon shows.
int signalBars(std::optional<std::int64_t> quality);
// Empty for 0 bars.
QString signalDescription(int bars);

// What the screen says when the scan fails, with the failure's own words as the reason.
QString scanFailureSentence(const QString& reason);

// The name the "Other network…" dialog starts with: the network this PC is connected to when the
// scan does not list it (a hidden one); empty otherwise.
QString unlistedConnectedNetwork(const pc_network::NetworkSnapshot& snapshot,
                                 const QList<WifiInfo>& networks);

class StepTwoPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList ssids READ ssids NOTIFY networksChanged)
    // What the list draws: one map per row (kind "network", "hidden" or "other"; ssid, title,
    // name, security, securityText, bars, signalText, description), "Other network…" last once
    // the scan is over.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanStateChanged)
    // Empty unless the scan failed; the exact sentence and its drawn form.
    Q_PROPERTY(QString scanFailure READ scanFailure NOTIFY scanStateChanged)
    Q_PROPERTY(QString scanFailureDisplay READ scanFailureDisplay NOTIFY scanStateChanged)
    Q_PROPERTY(zel::ProvisioningFlow* provisioning READ provisioning CONSTANT)
    // What may keep this PC's setup signal from the controller, drawn one per line; empty when
    // nothing is wrong (or nothing is known), and then no notice shows.
    Q_PROPERTY(QStringList notices READ notices NOTIFY networkCheckChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY networkCheckChanged)
    // "Use 2.4 GHz for the setup" in the 5 GHz notice, and the wait after it.
    Q_PROPERTY(bool bandMoveOffered READ bandMoveOffered NOTIFY networkCheckChanged)
    Q_PROPERTY(bool bandMoveWorking READ bandMoveWorking NOTIFY networkCheckChanged)

public:
    // The scan starts as soon as the screen's state exists: once per opening.
    explicit StepTwoPageState(QObject* parent = nullptr);

    QList<WifiInfo> networks() const { return m_networks; }
    // True when the scan reports this network without security (the scanner said so; a scan
    // that tells nothing of security makes no network open).
    bool reportedOpen(const QString& ssid) const;
    QStringList ssids() const;
    QVariantList rows() const;
    bool scanning() const { return m_scanning; }
    QString scanFailure() const;
    QString scanFailureDisplay() const;
    // See unlistedConnectedNetwork().
    QString otherNetworkName() const;
    ProvisioningFlow* provisioning() { return &m_provisioning; }
    const pc_network::NetworkSnapshot& networkSnapshot() const { return m_snapshot; }
    QStringList notices() const;
    QString noticeText() const;
    bool bandMoveOffered() const;
    bool bandMoveWorking() const;
    // Moves this PC's WiFi adapter to the strongest 2.4 GHz access point of its network until the
    // setup ends (an answer, Stop, a click outside, leaving the screen, closing the app).
    Q_INVOKABLE void useTwoPointFourGHz();

signals:
    void networksChanged();
    void networkCheckChanged();
    void rowsChanged();
    void scanStateChanged();

private:
    void getAvailableNetworks();
    void checkNetwork();
    void finishScan(const QString& failureReason);
    QStringList noticeSentences() const;
    void onDialogsChanged();

    QList<WifiInfo> m_networks;
    bool m_scanning = true;
    // The failure's own words; empty after a successful scan.
    QString m_scanFailureReason;
    pc_network::NetworkSnapshot m_snapshot;
    wifi_scan_desktop::WifiScanDesktop m_wifiScanDesktop;
    ProvisioningFlow m_provisioning;
    bool m_waiting = false;
    // Absent where this PC's network cannot be changed. Declared last: it hands back first.
    std::unique_ptr<pc_network::BandMove> m_bandMove;
};

// One row of the list: its SSID, the password typed for it and its password dialog. QML makes
// a new one each time it builds the row; "Submit" hands over to the screen's provisioning flow,
// which outlives the row.
class AccessPointTileState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zel::StepTwoPageState* page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QString ssid READ ssid WRITE setSsid NOTIFY ssidChanged)
    // The dialog asks for the network's name too ("Other network…" and hidden rows); its field
    // edits ssid.
    Q_PROPERTY(bool asksName READ asksName WRITE setAsksName NOTIFY asksNameChanged)
    // The drawn forms of outside text; the exact texts stay in ssid and passwordDialogTitle (and
    // so in the accessible names).
    Q_PROPERTY(QString title READ title NOTIFY ssidChanged)
    Q_PROPERTY(QString passwordDialogTitle READ passwordDialogTitle NOTIFY ssidChanged)
    Q_PROPERTY(QString passwordDialogHeading READ passwordDialogHeading NOTIFY ssidChanged)
    Q_PROPERTY(QString selectedSsid READ selectedSsid NOTIFY selectedSsidChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordDialogOpen READ passwordDialogOpen NOTIFY passwordDialogOpenChanged)
    // Empty unless this PC is on another network than this row's.
    Q_PROPERTY(QString passwordDialogWarning READ passwordDialogWarning NOTIFY warningChanged)
    // The field shows the password in the clear; hidden again each time the dialog opens.
    Q_PROPERTY(bool passwordShown READ passwordShown NOTIFY passwordShownChanged)
    Q_PROPERTY(QString showHideName READ showHideName NOTIFY passwordShownChanged)
    // This PC keeps a password for the row's network (known only while the dialog is open).
    Q_PROPERTY(bool savedPasswordKnown READ savedPasswordKnown NOTIFY savedPasswordChanged)
    // Under the field, each empty when it does not apply: why "Submit" was refused, that the
    // network has no password, and that the typed password is not the saved one (the exact
    // sentence and its drawn form).
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    Q_PROPERTY(QString openNetworkNote READ openNetworkNote NOTIFY openNetworkChanged)
    Q_PROPERTY(QString typoWarning READ typoWarning NOTIFY typoWarningChanged)
    Q_PROPERTY(QString typoWarningDisplay READ typoWarningDisplay NOTIFY typoWarningChanged)

public:
    explicit AccessPointTileState(QObject* parent = nullptr);

    StepTwoPageState* page() const { return m_page; }
    void setPage(StepTwoPageState* page);
    QString ssid() const { return m_ssid; }
    void setSsid(const QString& ssid);
    bool asksName() const { return m_asksName; }
    void setAsksName(bool asksName);
    QString title() const;
    QString passwordDialogTitle() const;
    QString passwordDialogHeading() const;
    QString selectedSsid() const { return m_selectedSsid; }
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    bool passwordDialogOpen() const { return m_passwordDialogOpen; }
    QString passwordDialogWarning() const;
    bool passwordShown() const { return m_passwordShown; }
    QString showHideName() const;
    bool savedPasswordKnown() const { return m_savedPassword.has_value(); }
    QString refusal() const { return m_refusal; }
    QString openNetworkNote() const;
    QString typoWarning() const;
    QString typoWarningDisplay() const;

    // Also asks, off the UI thread, for the password this PC keeps for the row's network.
    Q_INVOKABLE void openPasswordDialog();
    // "Back" or a click outside: the typed password stays with the row; the saved one is
    // forgotten.
    Q_INVOKABLE void closePasswordDialog();
    // Checks the request first: a refused one keeps the dialog open and says why under the field.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void togglePasswordShown();
    // "Use this PC's saved password": the field takes it (still hidden unless shown).
    Q_INVOKABLE void useSavedPassword();

signals:
    void pageChanged();
    void ssidChanged();
    void asksNameChanged();
    void selectedSsidChanged();
    void passwordChanged();
    void passwordDialogOpenChanged();
    void warningChanged();
    void passwordShownChanged();
    void savedPasswordChanged();
    void refusalChanged();
    void openNetworkChanged();
    void typoWarningChanged();

public:
    ~AccessPointTileState() override;

private:
    void setRefusal(const QString& refusal);
    void forgetSavedPassword();

    QPointer<StepTwoPageState> m_page;
    QString m_ssid;
    bool m_asksName = false;
    // The name field starts with the PC's unlisted network once, at the first opening; after
    // that it keeps what the user typed, as the password field does.
    bool m_namePrefilled = false;
    QString m_selectedSsid;
    QString m_password;
    bool m_passwordDialogOpen = false;
    bool m_passwordShown = false;
    QString m_refusal;
    // The secret itself, only while the dialog is open; never logged, never in a property. Held
    // meanwhile, so that a diagnostics line kept for support would leave it out.
    std::optional<QString> m_savedPassword;
    std::unique_ptr<HeldSecret> m_heldSavedPassword;
    // Which opening of the dialog a lookup belongs to: an answer for an earlier one is dropped.
    quint64 m_lookupRound = 0;
};

} // namespace zel
