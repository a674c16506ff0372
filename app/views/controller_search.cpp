// The search for the controller as a screen runs it.
#include "controller_search.h"

#include "route_lookup.h"

#include "platform/services.h"

#include <QHostAddress>

namespace zel {

ControllerSearch::ControllerSearch(QObject* parent) : QObject(parent)
{}

ControllerSearch::~ControllerSearch() = default;

bool ControllerSearch::running() const
{
    return m_finder && m_finder->running();
}

void ControllerSearch::start(const QString& storedAddress, const pc_network::MacAddress& bssid)
{
    cancel();
    // The adapter the kernel would use towards the stored address, read now; without a usable
    // stored address, the default route's. Through a VPN the search would reach someone else's
    // network: then the WiFi adapter or the one LAN adapter, or nothing and the reason.
    const QHostAddress stored(storedAddress.trimmed());
    const bool storedUsable = stored.protocol() == QAbstractSocket::IPv4Protocol
                              && pc_network::usableControllerAddress(stored.toIPv4Address());
    const std::uint32_t towards = storedUsable ? stored.toIPv4Address() : 0;
    const pc_network::SearchDecision decision = pc_network::decideSearchAdapter(
        towards,
        services::kernelViewTowards(storedUsable ? towards : pc_network::defaultRouteProbe));
    if (!decision.adapter) {
        const pc_network::Refusal refusal = decision.refusal.value_or(pc_network::Refusal{});
        emit ended(refusal.sentence(pc_network::NameStyle::plain),
                   refusal.sentence(pc_network::NameStyle::isolated));
        return;
    }
    m_towards = towards;
    m_adapter = *decision.adapter;

    m_finder = services::makeControllerFinder();
    using Finder = pc_network::ControllerFinder;
    connect(m_finder.get(), &Finder::progressChanged, this, &ControllerSearch::updateProgress);
    connect(m_finder.get(), &Finder::stateChanged, this, &ControllerSearch::updateProgress);
    connect(m_finder.get(), &Finder::found, this, [this](const QHostAddress& address) {
        updateProgress();
        emit found(address.toString());
    });
    connect(m_finder.get(), &Finder::notFound, this, &ControllerSearch::onNotFound);
    m_finder->start(bssid, m_adapter);
    updateProgress();
}

void ControllerSearch::cancel()
{
    if (!m_finder)
        return;
    m_finder->cancel();
    updateProgress();
}

void ControllerSearch::updateProgress()
{
    using State = pc_network::ControllerFinder::State;
    const State state = m_finder ? m_finder->state() : State::idle;
    const QString subnet = m_finder ? m_finder->subnetText() : QString();
    QString progress;
    double fraction = -1;
    switch (state) {
    // Fixed texts: do not reword.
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
    m_progress = progress;
    m_fraction = fraction;
    emit progressChanged();
}

void ControllerSearch::onNotFound(pc_network::ControllerFinder::NotFoundReason reason)
{
    using Reason = pc_network::ControllerFinder::NotFoundReason;
    updateProgress();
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
        refusal.adapter = m_adapter;
        refusal.towards = m_towards;
        refusal.search = true;
        emit ended(refusal.sentence(pc_network::NameStyle::plain),
                   refusal.sentence(pc_network::NameStyle::isolated));
        return;
    }
    }
    emit ended(text, text);
}

} // namespace zel
