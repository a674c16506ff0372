// Network selection: the scan and the rows with their password dialogs.
#include "step_two_page.h"

#include "display_text.h"

#include "console_text.h"
#include "findings.h"
#include "platform/diagnostics.h"
#include "platform/network_check.h"
#include "platform/saved_password_read.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"
#include "provisioning_request.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace zel {

QList<WifiInfo> distinctNetworksByQuality(const QList<WifiInfo>& scanned)
{
    QList<WifiInfo> distinct;
    QSet<QString> seen;
    for (const WifiInfo& network : scanned) {
        if (network.ssid && seen.contains(*network.ssid))
            continue;
        distinct.append(network);
        if (!network.ssid)
            throw std::runtime_error("A network without SSID was found");
        seen.insert(*network.ssid);
    }
    std::stable_sort(distinct.begin(), distinct.end(), [](const WifiInfo& a, const WifiInfo& b) {
        if (!a.signalQuality || !b.signalQuality)
            throw std::runtime_error("A network without signal quality was found");
        return *b.signalQuality < *a.signalQuality;
    });
    return distinct;
}

StepTwoPageState::StepTwoPageState(QObject* parent) : QObject(parent)
{
    getAvailableNetworks();
    checkNetwork();
}

// Only a help: the list and its dialogs work the same while it is read or when it cannot be.
void StepTwoPageState::checkNetwork()
{
    readNetworkSnapshot().then(
        longLivedContext(),
        whileAlive<const pc_network::NetworkSnapshot&>(
            this, [](StepTwoPageState& state, const pc_network::NetworkSnapshot& snapshot) {
                state.m_snapshot = snapshot;
                state.m_provisioning.setNetworkSnapshot(snapshot);
                emit state.networkCheckChanged();
            }));
}

QStringList StepTwoPageState::notices() const
{
    QStringList lines;
    for (const pc_network::Finding& finding : pc_network::noticeFindings(m_snapshot))
        lines << displayLine(finding.sentence + QLatin1Char(' ') + finding.action);
    return lines;
}

QString StepTwoPageState::noticeText() const
{
    QStringList lines;
    for (const pc_network::Finding& finding : pc_network::noticeFindings(m_snapshot))
        lines << finding.sentence + QLatin1Char(' ') + finding.action;
    return lines.join(QLatin1Char('\n'));
}

bool StepTwoPageState::reportedOpen(const QString& ssid) const
{
    for (const WifiInfo& network : m_networks) {
        if (network.ssid == ssid)
            return !network.securityEnabled && network.authAlgorithm.has_value();
    }
    return false;
}

QStringList StepTwoPageState::ssids() const
{
    QStringList names;
    for (const WifiInfo& network : m_networks)
        names << network.ssid.value_or(QString());
    return names;
}

void StepTwoPageState::getAvailableNetworks()
{
    const auto reportFailure = [](const QString& text) {
        // Fixed text, matched by readers of the console and by tests: do not reword.
        printLine(QStringLiteral("Error fetching networks: ")
                  + wifi_enroll::escapeForConsole(text));
    };
    // The screen may be gone when the answer comes.
    m_wifiScanDesktop.getAvailableNetworks()
        .then(longLivedContext(),
              whileAlive<const std::optional<QList<WifiInfo>>&>(
                  this,
                  [](StepTwoPageState& state, const std::optional<QList<WifiInfo>>& scanned) {
                      if (!scanned)
                          return;
                      state.m_networks = distinctNetworksByQuality(*scanned);
                      emit state.networksChanged();
                  }))
        .onFailed(longLivedContext(),
                  [reportFailure](const std::exception& error) { reportFailure(errorText(error)); })
        .onFailed(longLivedContext(),
                  [reportFailure] { reportFailure(QStringLiteral("Unknown error")); });
}

AccessPointTileState::AccessPointTileState(QObject* parent) : QObject(parent)
{
    // The typo guard compares what is typed with the saved password.
    connect(this, &AccessPointTileState::passwordChanged, this,
            &AccessPointTileState::typoWarningChanged);
    connect(this, &AccessPointTileState::savedPasswordChanged, this,
            &AccessPointTileState::typoWarningChanged);
}

AccessPointTileState::~AccessPointTileState()
{
    forgetSavedPassword();
}

void AccessPointTileState::setPage(StepTwoPageState* page)
{
    if (page == m_page)
        return;
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (m_page) {
        connect(m_page, &StepTwoPageState::networkCheckChanged, this,
                &AccessPointTileState::warningChanged);
        connect(m_page, &StepTwoPageState::networksChanged, this,
                &AccessPointTileState::openNetworkChanged);
    }
    emit pageChanged();
    emit warningChanged();
    emit openNetworkChanged();
}

QString AccessPointTileState::passwordDialogWarning() const
{
    if (!m_page)
        return {};
    return pc_network::otherNetworkWarning(m_page->networkSnapshot(), m_ssid.toUtf8())
        .value_or(QString());
}

void AccessPointTileState::setSsid(const QString& ssid)
{
    if (ssid == m_ssid)
        return;
    m_ssid = ssid;
    emit ssidChanged();
    emit warningChanged();
    emit openNetworkChanged();
}

QString AccessPointTileState::title() const
{
    return displayLine(m_ssid);
}

QString AccessPointTileState::passwordDialogTitle() const
{
    // Fixed text, matched by tests: do not reword.
    return QStringLiteral("Enter password for ") + m_ssid;
}

QString AccessPointTileState::passwordDialogHeading() const
{
    return QStringLiteral("Enter password for ") + isolated(m_ssid);
}

void AccessPointTileState::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
    // A refusal spoke of the text as it was.
    setRefusal({});
}

QString AccessPointTileState::showHideName() const
{
    return m_passwordShown ? QStringLiteral("Hide password") : QStringLiteral("Show password");
}

QString AccessPointTileState::openNetworkNote() const
{
    if (!m_page || !m_page->reportedOpen(m_ssid))
        return {};
    return QStringLiteral("The controller joins only networks with a password (8 to 64 "
                          "characters).");
}

QString AccessPointTileState::typoWarning() const
{
    if (!m_savedPassword || m_password.isEmpty() || m_password == *m_savedPassword)
        return {};
    return QStringLiteral("This is not the password this PC uses for %1.").arg(m_ssid);
}

QString AccessPointTileState::typoWarningDisplay() const
{
    if (typoWarning().isEmpty())
        return {};
    return QStringLiteral("This is not the password this PC uses for %1.").arg(isolated(m_ssid));
}

void AccessPointTileState::setRefusal(const QString& refusal)
{
    if (refusal == m_refusal)
        return;
    m_refusal = refusal;
    emit refusalChanged();
}

void AccessPointTileState::openPasswordDialog()
{
    m_passwordDialogOpen = true;
    if (m_passwordShown) {
        m_passwordShown = false;
        emit passwordShownChanged();
    }
    setRefusal({});
    forgetSavedPassword();
    emit passwordDialogOpenChanged();

    // Asked only now, and only for this network. An answer that comes after the dialog has
    // closed (or opened again) is dropped.
    const quint64 round = ++m_lookupRound;
    readSavedPassword(m_ssid.toUtf8())
        .then(longLivedContext(),
              whileAlive<const std::optional<QString>&>(
                  this, [round](AccessPointTileState& tile, const std::optional<QString>& found) {
                      if (!found || found->isEmpty() || round != tile.m_lookupRound
                          || !tile.m_passwordDialogOpen)
                          return;
                      tile.m_heldSavedPassword = std::make_unique<HeldSecret>(*found);
                      tile.m_savedPassword = *found;
                      emit tile.savedPasswordChanged();
                  }));
}

void AccessPointTileState::closePasswordDialog()
{
    m_passwordDialogOpen = false;
    ++m_lookupRound;
    forgetSavedPassword();
    setRefusal({});
    emit passwordDialogOpenChanged();
}

void AccessPointTileState::forgetSavedPassword()
{
    if (!m_savedPassword)
        return;
    // Overwritten before its memory goes back, where this is the only copy.
    m_savedPassword->fill(QChar(u'\0'));
    m_savedPassword.reset();
    m_heldSavedPassword.reset();
    emit savedPasswordChanged();
}

void AccessPointTileState::togglePasswordShown()
{
    m_passwordShown = !m_passwordShown;
    emit passwordShownChanged();
}

void AccessPointTileState::useSavedPassword()
{
    if (m_savedPassword)
        setPassword(*m_savedPassword);
}

void AccessPointTileState::submit()
{
    m_selectedSsid = m_ssid;
    emit selectedSsidChanged();
    printLine(wifi_enroll::escapeForConsole(m_selectedSsid));
    // The provisioning library's own check: a request it refuses is said here, in the dialog,
    // and still reaches the console as before.
    try {
        (void)wifi_enroll::ProvisioningRequest::fromStrings(m_ssid, m_password);
    } catch (const std::invalid_argument& refused) {
        reportRefusal(errorText(refused));
        setRefusal(errorText(refused));
        return;
    }
    closePasswordDialog();
    guarded([this] {
        if (!m_page)
            throw std::logic_error("The row belongs to no network list");
        m_page->provisioning()->start(m_selectedSsid, m_password);
    });
}

} // namespace zel
