// Network selection: the scan, the rows and the provisioning of the chosen network.
#include "step_two_page.h"

#include "display_text.h"

#include "console_text.h"
#include "platform/console.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"
#include "provisioner.h"
#include "provisioning_request.h"
#include "provisioning_response.h"
#include "route/navigator.h"

#include <QPointer>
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

StepTwoPageState::StepTwoPageState(QObject* parent)
    : QObject(parent)
{
    getAvailableNetworks();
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
        printLine(QStringLiteral("Error fetching networks: ") + wifi_enroll::escapeForConsole(text));
    };
    QPointer<StepTwoPageState> self(this);
    // The screen may be gone when the answer comes: the continuation hangs on a long-lived
    // object and checks for the screen itself.
    m_wifiScanDesktop.getAvailableNetworks()
        .then(longLivedContext(),
              [self](const std::optional<QList<WifiInfo>>& scanned) {
                  if (!scanned || !self)
                      return;
                  self->m_networks = distinctNetworksByQuality(*scanned);
                  emit self->networksChanged();
              })
        .onFailed(longLivedContext(),
                  [reportFailure](const std::exception& error) { reportFailure(errorText(error)); })
        .onFailed(longLivedContext(), [reportFailure] { reportFailure(QStringLiteral("Unknown error")); });
}

} // namespace zel

namespace zel {

AccessPointTileState::AccessPointTileState(QObject* parent)
    : QObject(parent)
{
}

// The provisioner ends a worker that still runs when it goes.
AccessPointTileState::~AccessPointTileState() = default;

void AccessPointTileState::setSsid(const QString& ssid)
{
    if (ssid == m_ssid)
        return;
    m_ssid = ssid;
    emit ssidChanged();
}

QString AccessPointTileState::title() const
{
    return displayLine(m_ssid);
}

QString AccessPointTileState::passwordDialogTitle() const
{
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
}

void AccessPointTileState::openPasswordDialog()
{
    m_passwordDialogOpen = true;
    emit dialogsChanged();
}

void AccessPointTileState::closePasswordDialog()
{
    m_passwordDialogOpen = false;
    emit dialogsChanged();
}

void AccessPointTileState::submit()
{
    m_selectedSsid = m_ssid;
    emit selectedSsidChanged();
    printLine(wifi_enroll::escapeForConsole(m_selectedSsid));
    closePasswordDialog();
    guarded([this] { startProvisioning(); });
}

void AccessPointTileState::startProvisioning()
{
    m_provisioner = wifi_enroll::Provisioner::espTouch();
    QPointer<AccessPointTileState> self(this);
    // A failed run leaves the waiting dialog with nothing to wait for: it says so, and the
    // error still reaches the console.
    m_provisioner->listen(
        [self](const wifi_enroll::ProvisioningResponse& response) {
            if (self && self->m_waitingDialogOpen)
                self->closeWaitingDialog(response);
        },
        [self](const std::exception& error) {
            reportUnhandledException(error);
            if (self)
                self->showFailure(errorText(error));
        });

    const auto request = wifi_enroll::ProvisioningRequest::fromStrings(m_selectedSsid, m_password);

    m_provisioner->start(request).onFailed(longLivedContext(), [self](const std::exception& error) {
        reportUnhandledException(error);
        if (self)
            self->showFailure(errorText(error));
    });

    m_waitingText = QStringLiteral("Provisioning started. Please wait...");
    m_waitingDialogOpen = true;
    emit dialogsChanged();
}

void AccessPointTileState::showFailure(const QString& message)
{
    if (!m_waitingDialogOpen)
        return;
    m_waitingText = QStringLiteral("Provisioning failed: ") + message
        + QStringLiteral("\n\nPress Stop and try again.");
    emit dialogsChanged();
}

void AccessPointTileState::stopProvisioning()
{
    if (m_waitingDialogOpen)
        closeWaitingDialog(std::nullopt);
}

void AccessPointTileState::closeWaitingDialog(
    const std::optional<wifi_enroll::ProvisioningResponse>& response)
{
    m_waitingDialogOpen = false;
    emit dialogsChanged();
    // Stopping before anything else runs keeps a second answer from being used.
    if (m_provisioner && m_provisioner->running())
        m_provisioner->stop();
    if (!response)
        return;
    onDeviceProvisioned(*response);

    const std::optional<QString> address = response->ipAddressText();
    reportFailures(services::preferences()
                       .then(longLivedContext(),
                             [address](const std::shared_ptr<PreferenceStore>& store) {
                                 if (!address)
                                     throw std::runtime_error(
                                         "The controller reported no IP address; the stored "
                                         "address stays as it was");
                                 reportFailures(store->setString(controllerAddressKey, *address));
                             }));
}

void AccessPointTileState::onDeviceProvisioned(const wifi_enroll::ProvisioningResponse& response)
{
    const auto firstLine = [](const QString& name) {
        return QStringLiteral("Device successfully connected to the ") + name
               + QStringLiteral(" network");
    };
    m_resultLines = {
        firstLine(m_selectedSsid),
        QString(),
        QStringLiteral("Device:"),
        QStringLiteral("IP: ") + response.ipAddressText().value_or(QStringLiteral("null")),
        QStringLiteral("BSSID: ") + response.bssidText(),
    };
    QStringList drawn = m_resultLines;
    drawn.first() = firstLine(isolated(m_selectedSsid));
    m_resultDisplay = drawn.join(QLatin1Char('\n'));
    m_resultDialogOpen = true;
    emit dialogsChanged();
}

void AccessPointTileState::closeResultDialog()
{
    m_resultDialogOpen = false;
    emit dialogsChanged();
}

void AccessPointTileState::acknowledgeResult()
{
    Navigator::instance()->push(QStringLiteral("home"));
}

} // namespace zel
