// The provisioning flow: request, broadcast, the first answer shown and its address stored.
#include "provisioning_flow.h"

#include "broadcast_route.h"
#include "controller_address.h"
#include "display_text.h"
#include "findings.h"
#include "lan_route.h"
#include "platform/app_support_report.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"
#include "platform/url_opener.h"
#include "route/navigator.h"
#include "route_lookup.h"

#include <QHostAddress>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace zel {

ProvisioningFlow::ProvisioningFlow(QObject* parent) : QObject(parent)
{
    connect(&m_waitTimer, &QTimer::timeout, this, &ProvisioningFlow::checkWait);
}

void ProvisioningFlow::setNetworkSnapshot(const pc_network::NetworkSnapshot& snapshot)
{
    m_snapshot = snapshot;
    m_snapshotKnown = true;
    if (m_pendingRequest)
        launch();
}

// The screen goes with the window when the app closes during a setup: the broadcast is stopped
// as "Stop" stops it, so that its log ends the same way.
ProvisioningFlow::~ProvisioningFlow()
{
    m_waitTimer.stop();
    if (m_session && m_session->running()) {
        guarded([this] { m_session->stop(); });
        endAttempt(QStringLiteral("stopped: the app closed"), QStringLiteral("the app closed"));
    }
}

void ProvisioningFlow::start(const QString& ssid, const QString& password,
                             bool passwordDiffersFromSaved)
{
    if (m_session && m_session->running())
        m_session->stop();
    m_pendingRequest.reset();
    m_newDeviceSearch.reset();
    m_offers.clear();
    m_nextSearchAt = explainAfterMicroseconds;
    m_session = services::makeProvisioningSession();
    m_selectedSsid = ssid;
    m_passwordDiffersFromSaved = passwordDiffersFromSaved;

    QPointer<ProvisioningFlow> self(this);
    m_session->listen(
        [self](const wifi_enroll::ProvisioningResponse& response) {
            if (self && self->m_waitingDialogOpen)
                self->closeWaitingDialog(response);
        },
        failureHandler());

    m_pendingRequest = wifi_enroll::ProvisioningRequest::fromStrings(ssid, password);
    m_heldPassword = std::make_unique<HeldSecret>(password);

    // Fixed text, matched by users' guides and tests: do not reword.
    m_waitingText = QStringLiteral("Provisioning started. Please wait...");
    m_waitingHelp.clear();
    m_waitingDialogOpen = true;
    const auto clock = services::clock();
    m_waitStarted = clock->nowMicroseconds();
    m_waitTimer.start(clock->pollInterval(waitPollInterval));
    m_attempt = pc_network::SetupAttempt{};
    m_attempt.ssid = ssid;
    m_attempt.started = QDateTime::currentDateTimeUtc();
    m_attempt.outcome = QStringLiteral("running");
    m_attemptEnded = false;
    recordSetupAttempt(m_attempt);
    emit dialogsChanged();

    // Which adapter is WiFi comes from the snapshot: a Submit before it has arrived waits for
    // it, a little, rather than deciding without it.
    if (m_snapshotKnown)
        launch();
}

std::function<void(const std::exception&)> ProvisioningFlow::failureHandler()
{
    // A failed run leaves the waiting dialog with nothing to wait for: it says so, and the
    // error still reaches the console.
    return [self = QPointer<ProvisioningFlow>(this)](const std::exception& error) {
        reportUnhandledException(error);
        if (self)
            self->showFailure(errorText(error));
    };
}

// The way out is decided now, from what the kernel says at this moment: a VPN that came up
// while the list was open must not receive the broadcast, which spells out the password.
void ProvisioningFlow::launch()
{
    if (!m_pendingRequest || !m_waitingDialogOpen || !m_session)
        return;
    const wifi_enroll::ProvisioningRequest request = *m_pendingRequest;
    m_pendingRequest.reset();
    // Called from a timer and from the snapshot's continuation: nothing may escape into the
    // event loop.
    pc_network::BroadcastDecision decision;
    pc_network::KernelView kernel;
    try {
        kernel = services::kernelViewTowards(pc_network::limitedBroadcastProbe);
        decision = pc_network::decideBroadcastRoute(m_snapshotKnown ? m_snapshot
                                                                    : pc_network::NetworkSnapshot{},
                                                    kernel, pc_network::platformPinMethod());
    } catch (const std::exception& error) {
        failureHandler()(error);
        return;
    }
    if (!decision.route) {
        const pc_network::NetworkSnapshot known =
            m_snapshotKnown ? m_snapshot : pc_network::NetworkSnapshot{};
        const auto advice = [&](pc_network::NameStyle style) {
            return pc_network::refusalAdvice(*decision.refusal, known, m_selectedSsid, style);
        };
        const QString sentence = advice(pc_network::NameStyle::plain);
        reportRefusal(sentence);
        m_attempt.reason = sentence;
        endAttempt(QStringLiteral("refused: nothing was sent"), QStringLiteral("a failure"));
        showFailure(advice(pc_network::NameStyle::isolated));
        return;
    }
    m_attempt.adapter = decision.route->adapter;
    m_attempt.reason = decision.route->reason;
    recordSetupAttempt(m_attempt);
    recordBaseline(kernel, *decision.route);
    m_session->start(request, *decision.route).onFailed(longLivedContext(), failureHandler());
}

// The hosts that the broadcast's LAN knows as the setup starts: a device that shows up later
// and serves a page may be the controller, whose answer did not reach this PC. Only a help: a
// failure here costs the offers, never the setup.
void ProvisioningFlow::recordBaseline(const pc_network::KernelView& kernel,
                                      const pc_network::BroadcastRoute& route)
{
    std::optional<pc_network::Adapter> adapter;
    for (const pc_network::Adapter& each : kernel.adapters) {
        if ((route.interfaceIndex != 0 && each.index == route.interfaceIndex)
            || (route.interfaceIndex == 0 && !route.adapter.isEmpty()
                && each.name == route.adapter))
            adapter = each;
    }
    if (!adapter && !route.pinned())
        adapter = kernel.routeAdapter;
    if (!adapter)
        return;
    guarded([this, &adapter] {
        m_newDeviceSearch = services::makeNewDeviceSearch();
        connect(m_newDeviceSearch.get(), &pc_network::NewDeviceSearch::finished, this,
                [this](const QList<pc_network::NewDevice>& found) { onNewDevices(found); });
        m_newDeviceSearch->recordBaseline(*adapter);
    });
}

// One quiet search at a time: the sweep keeps the finder's pace and budget, and the broadcast
// runs on its own thread and timer, so neither slows the other.
void ProvisioningFlow::searchNewDevices(std::int64_t waited)
{
    if (!m_newDeviceSearch || waited < m_nextSearchAt || m_newDeviceSearch->running())
        return;
    m_nextSearchAt = waited + searchAgainMicroseconds;
    m_newDeviceSearch->search();
}

void ProvisioningFlow::onNewDevices(const QList<pc_network::NewDevice>& found)
{
    if (!m_waitingDialogOpen)
        return;
    // An offer stays where the user saw it; later ones join while there is room.
    bool added = false;
    for (const pc_network::NewDevice& device : found) {
        if (m_offers.size() >= pc_network::maxNewDeviceOffers)
            break;
        if (offered(device.addressText()))
            continue;
        m_offers.push_back(device);
        m_attempt.newDevicesOffered << device.addressText();
        added = true;
    }
    if (!added)
        return;
    recordSetupAttempt(m_attempt);
    emit dialogsChanged();
}

const pc_network::NewDevice* ProvisioningFlow::offered(const QString& address) const
{
    const auto found =
        std::find_if(m_offers.begin(), m_offers.end(), [&](const pc_network::NewDevice& device) {
            return device.addressText() == address;
        });
    return found == m_offers.end() ? nullptr : &*found;
}

QVariantList ProvisioningFlow::newDevices() const
{
    QVariantList list;
    for (const pc_network::NewDevice& device : m_offers) {
        const QString address = device.addressText();
        list << QVariantMap{{QStringLiteral("address"), address},
                            {QStringLiteral("text"), pc_network::newDeviceSentence(address)}};
    }
    return list;
}

void ProvisioningFlow::useNewDevice(const QString& address)
{
    const pc_network::NewDevice* device = m_waitingDialogOpen ? offered(address) : nullptr;
    if (!device)
        return;
    const std::uint32_t ip = device->address;
    const wifi_enroll::ProvisioningResponse response =
        wifi_enroll::ProvisioningResponse(device->mac)
            .withIpAddress({std::uint8_t(ip >> 24), std::uint8_t(ip >> 16), std::uint8_t(ip >> 8),
                            std::uint8_t(ip)});
    endWaitWith(response,
                QStringLiteral("new device used: IP %1, BSSID %2")
                    .arg(address, pc_network::macAddressText(device->mac)),
                QStringLiteral("\"Use this address\""));
}

void ProvisioningFlow::openNewDevice(const QString& address)
{
    if (!m_waitingDialogOpen || !offered(address))
        return;
    // The address is our own text of a host's IPv4 address, never the host's words.
    guarded([&address] {
        reportFailures(launchUrl(QStringLiteral("http://") + address + QStringLiteral("/")));
    });
}

// The dialog has no time-out: a controller may still answer after minutes. After a while it
// says what usually keeps it silent, what this setup and this PC know first, and goes on
// waiting; the explanation follows the time waited.
void ProvisioningFlow::checkWait()
{
    if (!m_waitingDialogOpen) {
        m_waitTimer.stop();
        return;
    }
    const std::int64_t waited = services::clock()->nowMicroseconds() - m_waitStarted;
    if (m_pendingRequest && waited >= snapshotWaitMicroseconds)
        launch();
    if (waited < explainAfterMicroseconds)
        return;
    searchNewDevices(waited);
    const pc_network::WaitFacts facts{
        m_selectedSsid, m_passwordDiffersFromSaved,
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::microseconds(waited))};
    QStringList lines;
    for (const QString& line :
         pc_network::waitExplanation(m_snapshot, facts, pc_network::NameStyle::isolated))
        lines << displayLine(line);
    const QString help = lines.join(QLatin1Char('\n'));
    if (help == m_waitingHelp)
        return;
    m_waitingHelp = help;
    // Support reads the causes as the user read them, without the bullets.
    QStringList causes;
    const QString bullet = QStringLiteral("\u2022 ");
    for (const QString& line :
         pc_network::waitExplanation(m_snapshot, facts, pc_network::NameStyle::plain)) {
        if (line.startsWith(bullet))
            causes << line.mid(bullet.size());
    }
    m_attempt.causesShown = causes;
    emit dialogsChanged();
}

void ProvisioningFlow::endWait()
{
    m_waitTimer.stop();
    m_waitingHelp.clear();
    m_newDeviceSearch.reset();
    m_offers.clear();
}

void ProvisioningFlow::showFailure(const QString& message)
{
    if (!m_waitingDialogOpen)
        return;
    endWait();
    endAttempt(QStringLiteral("failed: ") + message, QStringLiteral("a failure"));
    m_waitingText = QStringLiteral("Provisioning failed: ") + message
                    + QStringLiteral("\n\nPress Stop and try again.");
    emit dialogsChanged();
}

void ProvisioningFlow::stopProvisioning()
{
    if (m_waitingDialogOpen)
        closeWaitingDialog(std::nullopt);
}

void ProvisioningFlow::closeWaitingDialog(
    const std::optional<wifi_enroll::ProvisioningResponse>& response)
{
    if (!response) {
        endWaitWith(response, QStringLiteral("stopped by the user"), QStringLiteral("Stop"));
        return;
    }
    endWaitWith(
        response,
        QStringLiteral("answered: IP %1, BSSID %2")
            .arg(response->ipAddressText().value_or(QStringLiteral("none")), response->bssidText()),
        QStringLiteral("an answer"));
}

void ProvisioningFlow::endWaitWith(const std::optional<wifi_enroll::ProvisioningResponse>& response,
                                   const QString& outcome, const QString& waitEnded)
{
    m_waitingDialogOpen = false;
    m_pendingRequest.reset();
    endWait();
    emit dialogsChanged();
    // Stopping before anything else runs keeps a second answer from being used.
    if (m_session && m_session->running())
        m_session->stop();
    endAttempt(outcome, waitEnded);
    if (!response)
        return;
    onDeviceProvisioned(*response);
    storeAddress(*response);
}

void ProvisioningFlow::onDeviceProvisioned(const wifi_enroll::ProvisioningResponse& response)
{
    // Fixed texts of the result dialog, matched by users' guides and tests: do not reword.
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

// The address and the hardware address go in one write, so that "Find controller" never looks
// for another controller's BSSID. The result dialog is already open; a write that fails is said
// in it, under the address, and reaches the console as well. An answer without an address
// stores nothing and reaches only the console.
void ProvisioningFlow::storeAddress(const wifi_enroll::ProvisioningResponse& response)
{
    const std::optional<QString> address = response.ipAddressText();
    const QString bssid = response.bssidText();
    QObject* context = longLivedContext();
    const QPointer<ProvisioningFlow> self(this);
    const auto notSaved = [self](const std::exception& error) {
        reportUnhandledException(error);
        if (self)
            self->showNotSaved(notSavedMessage(error));
    };
    reportFailures(services::preferences().then(
        context,
        [address, bssid, context, notSaved](const std::shared_ptr<PreferenceStore>& store) {
            if (!address)
                throw std::runtime_error(
                    "The controller reported no IP address; the stored address stays as it was");
            store->setStrings({{controllerAddressKey, *address}, {controllerBssidKey, bssid}})
                .onFailed(context, notSaved)
                .onFailed(context, [notSaved] { notSaved(std::runtime_error("unknown error")); });
        }));
}

void ProvisioningFlow::showNotSaved(const SubmittedMessage& message)
{
    if (!m_resultDialogOpen)
        return;
    m_resultLines << QString() << message.text;
    m_resultDisplay += QStringLiteral("\n\n") + message.display;
    emit dialogsChanged();
}

void ProvisioningFlow::endAttempt(const QString& outcome, const QString& waitEnded)
{
    if (m_attemptEnded)
        return;
    m_attemptEnded = true;
    m_attempt.outcome = outcome;
    m_attempt.waitEnded = waitEnded;
    m_attempt.durationMs = (services::clock()->nowMicroseconds() - m_waitStarted) / 1000;
    recordSetupAttempt(m_attempt);
}

void ProvisioningFlow::closeResultDialog()
{
    m_resultDialogOpen = false;
    emit dialogsChanged();
}

void ProvisioningFlow::acknowledgeResult()
{
    Navigator::instance()->push(QStringLiteral("home"));
}

} // namespace zel
