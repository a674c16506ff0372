// Settings screen behaviour.
#include "settings_page.h"

#include "controller_address.h"
#include "display_text.h"

#include "lan_route.h"
#include "route_lookup.h"

#include "platform/app_support_report.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace zel {

namespace {

// A provider that throws instead of returning a failed future must not break the screen.
QFuture<std::shared_ptr<PreferenceStore>> obtainPreferences()
{
    try {
        return services::preferences();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<std::shared_ptr<PreferenceStore>>(
            std::current_exception());
    }
}

} // namespace

SettingsPageState::SettingsPageState(QObject* parent) : QObject(parent)
{
    loadPreferences();
}

void SettingsPageState::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

// The screen may be popped while the store is still being obtained, so the continuations hang
// on a long-lived context and look the state up through a guarded pointer. A store that cannot
// be read still gives the form (with an empty field and a way back) and reports why.
void SettingsPageState::loadPreferences()
{
    QPointer<SettingsPageState> self(this);
    QObject* context = longLivedContext();
    obtainPreferences()
        .then(context,
              [self](const std::shared_ptr<PreferenceStore>& store) {
                  const QString stored = store->getString(controllerAddressKey).value_or(QString());
                  const QString bssid = store->getString(controllerBssidKey).value_or(QString());
                  if (self)
                      self->becomeReady(stored, bssid);
              })
        .onFailed(context,
                  [self](const std::exception& error) {
                      if (self)
                          self->becomeReady(QString(), QString());
                      reportUnhandledException(error);
                  })
        .onFailed(context, [self] {
            if (self)
                self->becomeReady(QString(), QString());
            reportUnhandledError(QStringLiteral("Unknown error"));
        });
}

void SettingsPageState::becomeReady(const QString& text, const QString& bssid)
{
    if (m_ready)
        return;
    m_storedAddress = text;
    // A stored value that is not a hardware address offers no search.
    m_bssid = pc_network::parseMacAddress(bssid);
    if (m_bssid)
        emit searchChanged();
    setText(text);
    m_ready = true;
    emit readyChanged();
}

void SettingsPageState::submit()
{
    guarded([this] {
        const QString text = m_text;
        reportFailures(storeControllerAddress(text).then(
            longLivedContext(),
            whileAlive(this, [text](SettingsPageState& state) { state.showSubmitted(text); })));
    });
}

void SettingsPageState::showSubmitted(const QString& address)
{
    const SubmittedMessage message = submittedMessage(address);
    showMessage(message.text, message.display);
}

void SettingsPageState::showMessage(const QString& text, const QString& display)
{
    m_messages << Message{text, display};
    if (m_messages.size() == 1)
        emit messageChanged();
}

QString SettingsPageState::bssid() const
{
    return m_bssid ? pc_network::macAddressText(*m_bssid) : QString();
}

void SettingsPageState::findController()
{
    // Called from QML: a service that cannot answer is reported, never thrown into the engine.
    guarded([this] {
        if (!m_bssid || searching())
            return;
        // The adapter the kernel would use towards the stored address (the PC may be on Ethernet in
        // the same network by now), read now; without a usable stored address, the default route's.
        // Through a VPN the search would reach someone else's network: then the WiFi adapter or the
        // one LAN adapter, or nothing and the reason.
        const QHostAddress stored(m_storedAddress.trimmed());
        const bool storedUsable = stored.protocol() == QAbstractSocket::IPv4Protocol
                                  && pc_network::usableControllerAddress(stored.toIPv4Address());
        const std::uint32_t towards = storedUsable ? stored.toIPv4Address() : 0;
        const pc_network::SearchDecision decision = pc_network::decideSearchAdapter(
            towards,
            services::kernelViewTowards(storedUsable ? towards : pc_network::defaultRouteProbe));
        if (!decision.adapter) {
            const pc_network::Refusal refusal = decision.refusal.value_or(pc_network::Refusal{});
            showMessage(refusal.sentence(pc_network::NameStyle::plain),
                        refusal.sentence(pc_network::NameStyle::isolated));
            return;
        }
        m_searchTowards = towards;
        m_searchAdapter = *decision.adapter;

        m_finder = services::makeControllerFinder();
        connect(m_finder.get(), &pc_network::ControllerFinder::progressChanged, this,
                &SettingsPageState::updateProgress);
        connect(m_finder.get(), &pc_network::ControllerFinder::stateChanged, this,
                &SettingsPageState::updateProgress);
        connect(m_finder.get(), &pc_network::ControllerFinder::found, this,
                &SettingsPageState::onFound);
        connect(m_finder.get(), &pc_network::ControllerFinder::notFound, this,
                &SettingsPageState::onNotFound);
        m_finder->start(*m_bssid, m_searchAdapter);
        updateProgress();
    });
}

void SettingsPageState::cancelFind()
{
    if (!searching())
        return;
    m_finder->cancel();
    updateProgress();
}

void SettingsPageState::updateProgress()
{
    using State = pc_network::ControllerFinder::State;
    const State state = m_finder ? m_finder->state() : State::idle;
    const QString subnet = m_finder ? m_finder->subnetText() : QString();
    QString progress;
    double fraction = -1;
    switch (state) {
    case State::readingTable: progress = QStringLiteral("Looking for the controller..."); break;
    case State::sweeping:
        progress = QStringLiteral("Searching %1: %2 of %3 addresses")
                       .arg(subnet)
                       .arg(m_finder->tried())
                       .arg(m_finder->total());
        fraction = m_finder->total() > 0 ? double(m_finder->tried()) / m_finder->total() : -1;
        break;
    case State::waiting:
        progress = QStringLiteral("Searching %1: waiting for the last answers").arg(subnet);
        fraction = 1;
        break;
    case State::idle:
    case State::found:
    case State::notFound:
    case State::cancelled: break;
    }
    m_searchProgress = progress;
    m_searchFraction = fraction;
    emit searchChanged();
    const bool nowSearching = searching();
    if (nowSearching != m_wasSearching) {
        m_wasSearching = nowSearching;
        if (nowSearching)
            emit searchStarted();
        else
            emit searchEnded();
    }
}

void SettingsPageState::onFound(const QHostAddress& address)
{
    const QString text = address.toString();
    setText(text);
    // Fixed text: do not reword.
    const QString prefix = QStringLiteral("Found at ");
    showMessage(prefix + text, prefix + isolated(text));
    updateProgress();
}

void SettingsPageState::onNotFound(pc_network::ControllerFinder::NotFoundReason reason)
{
    using Reason = pc_network::ControllerFinder::NotFoundReason;
    // None of these name outside text: drawn as they are.
    QString text;
    switch (reason) {
    case Reason::noSubnet:
        text = QStringLiteral("This PC has no IPv4 address on the controller's network, so it "
                              "cannot search it.");
        break;
    case Reason::nothingFound:
        text = QStringLiteral("Controller not found in %1. Check that it is powered on and in "
                              "reach of your WiFi, and that this PC is on the same network.")
                   .arg(m_finder ? m_finder->subnetText() : QString());
        break;
    case Reason::refusedAdapter: {
        // The finder's own guard, behind the choice above: the same sentence names the adapter.
        pc_network::Refusal refusal;
        refusal.kind = pc_network::Refusal::Kind::throughRefused;
        refusal.adapter = m_searchAdapter;
        refusal.towards = m_searchTowards;
        refusal.search = true;
        showMessage(refusal.sentence(pc_network::NameStyle::plain),
                    refusal.sentence(pc_network::NameStyle::isolated));
        updateProgress();
        return;
    }
    }
    showMessage(text, text);
    updateProgress();
}

QString SettingsPageState::version() const
{
    return pc_network::appVersion();
}

void SettingsPageState::copySupportReport()
{
    guarded([this] {
        reportFailures(appSupportReport().then(
            longLivedContext(),
            whileAlive<const QString&>(this, [](SettingsPageState& state, const QString& report) {
                services::clipboard()->setText(report);
                // Fixed text: do not reword.
                const QString copied = QStringLiteral("Support report copied");
                state.showMessage(copied, copied);
            })));
    });
}

void SettingsPageState::dismissMessage()
{
    if (m_messages.isEmpty())
        return;
    m_messages.removeFirst();
    emit messageChanged();
}

} // namespace zel
