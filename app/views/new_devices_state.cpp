// The home screen's search for new devices and the store of the one the user picks.
#include "new_devices_state.h"

#include "controller_address.h"
#include "lan_route.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"
#include "route_lookup.h"
#include "subnet_sweep.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace zel {

namespace {

// The recorded adapter as the kernel shows it now, with an address on one of the subnets it had
// at the record; absent while it has none (still on the controller's network, or without a
// lease yet).
std::optional<pc_network::Adapter> backOnRecordedNetwork(const pc_network::Adapter& recorded)
{
    const pc_network::KernelView kernel =
        services::kernelViewTowards(pc_network::defaultRouteProbe);
    const auto now = std::find_if(
        kernel.adapters.begin(), kernel.adapters.end(),
        [&](const pc_network::Adapter& adapter) { return adapter.index == recorded.index; });
    if (now == kernel.adapters.end())
        return std::nullopt;
    const auto sameSubnet = [](const pc_network::Ipv4Interface& a,
                               const pc_network::Ipv4Interface& b) {
        if (a.address == 0 || b.address == 0 || a.prefixLength != b.prefixLength)
            return false;
        const int prefix = std::clamp(a.prefixLength, 0, 32);
        const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
        return (a.address & mask) == (b.address & mask);
    };
    for (const pc_network::Ipv4Interface& mine : now->ipv4) {
        for (const pc_network::Ipv4Interface& then : recorded.ipv4) {
            if (sameSubnet(mine, then))
                return *now;
        }
    }
    return std::nullopt;
}

} // namespace

NewDevicesState::NewDevicesState(QObject* parent) : QObject(parent)
{
    m_addressWait.callOnTimeout(this, [this] { guarded([this] { searchOnceAddressed(); }); });
}

NewDevicesState::~NewDevicesState() = default;

QVariantList NewDevicesState::offers() const
{
    QVariantList list;
    for (const pc_network::NewDevice& device : m_offers) {
        const QString address = device.addressText();
        // Without a record every host counts: it is not known to be new.
        const QString text =
            m_recorded ? pc_network::newDeviceSentence(address)
                       : QStringLiteral("A web page answers at %1. It may be your controller.")
                             .arg(address);
        list << QVariantMap{{QStringLiteral("address"), address}, {QStringLiteral("text"), text}};
    }
    return list;
}

// The adapter towards the default route, or the WiFi or only LAN adapter when that one may not
// carry LAN datagrams; absent (and said) when there is none.
std::optional<pc_network::Adapter> NewDevicesState::searchAdapter()
{
    const pc_network::SearchDecision decision = pc_network::decideSearchAdapter(
        0, services::kernelViewTowards(pc_network::defaultRouteProbe));
    if (decision.adapter)
        return decision.adapter;
    const pc_network::Refusal refusal = decision.refusal.value_or(pc_network::Refusal{});
    setResult(refusal.sentence(pc_network::NameStyle::plain),
              refusal.sentence(pc_network::NameStyle::isolated));
    return std::nullopt;
}

void NewDevicesState::recordBaseline()
{
    guarded([this] {
        cancel();
        const std::optional<pc_network::Adapter> adapter = searchAdapter();
        if (!adapter)
            return;
        m_adapter = *adapter;
        m_search = services::makeNewDeviceSearch();
        m_search->recordBaseline(m_adapter);
        m_recorded = true;
    });
}

void NewDevicesState::find()
{
    guarded([this] {
        if (searching())
            return;
        m_offers.clear();
        setResult(QString(), QString());
        if (!m_recorded) {
            const std::optional<pc_network::Adapter> adapter = searchAdapter();
            if (!adapter)
                return;
            m_adapter = *adapter;
            m_search = services::makeNewDeviceSearch();
        }
        connect(m_search.get(), &pc_network::NewDeviceSearch::finished, this,
                &NewDevicesState::onFinished, Qt::UniqueConnection);
        if (m_recorded) {
            const auto clock = services::clock();
            m_addressWaitStarted = clock->nowMicroseconds();
            m_addressWait.start(clock->pollInterval(std::chrono::milliseconds(250)));
            searchOnceAddressed();
        } else {
            m_search->search(m_adapter);
        }
        emit changed();
    });
}

// A search on the recorded network needs this PC back on it: swept from an address it no longer
// holds, or over the controller's network, it would find nothing and say so.
void NewDevicesState::searchOnceAddressed()
{
    if (!m_search)
        return;
    std::optional<pc_network::Adapter> adapter = backOnRecordedNetwork(m_adapter);
    if (!adapter) {
        const std::int64_t waited = services::clock()->nowMicroseconds() - m_addressWaitStarted;
        // A record without an address on any subnet has nothing to wait for.
        if (!m_adapter.ipv4.empty() && waited < std::chrono::microseconds(addressWait).count())
            return;
        // Not back in time: the search says that this PC has no address there.
        adapter = m_adapter;
        adapter->ipv4.clear();
    }
    m_addressWait.stop();
    m_search->search(*adapter);
    emit changed();
}

void NewDevicesState::cancel()
{
    if (!searching())
        return;
    m_addressWait.stop();
    if (m_search)
        m_search->cancel();
    emit changed();
}

void NewDevicesState::onFinished(const QList<pc_network::NewDevice>& found,
                                 pc_network::NewDeviceSearch::Outcome outcome)
{
    using Outcome = pc_network::NewDeviceSearch::Outcome;
    m_offers.assign(found.begin(), found.end());
    // None of these name outside text: drawn as they are.
    QString text;
    if (outcome == Outcome::refused) {
        pc_network::Refusal refusal;
        refusal.kind = pc_network::Refusal::Kind::throughRefused;
        refusal.adapter = m_adapter;
        refusal.search = true;
        setResult(refusal.sentence(pc_network::NameStyle::plain),
                  refusal.sentence(pc_network::NameStyle::isolated));
        emit changed();
        return;
    }
    if (outcome == Outcome::noSubnet) {
        text = QStringLiteral("This PC has no IPv4 address on its network, so it cannot search "
                              "it.");
    } else if (m_offers.empty()) {
        const std::optional<pc_network::SweepPlan> plan = pc_network::sweepPlan(m_adapter);
        const QString subnet = plan ? plan->subnetText() : QString();
        text = m_recorded ? QStringLiteral("No new device with a web page in %1.").arg(subnet)
                          : QStringLiteral("No device with a web page in %1 besides your router.")
                                .arg(subnet);
    }
    setResult(text, text);
    emit changed();
}

void NewDevicesState::setResult(const QString& text, const QString& display)
{
    m_result = text;
    m_resultDisplay = display;
    emit changed();
}

// As a setup's answer is stored: the address and the hardware address in one write, so that
// the home screen's check compares with the device that was picked.
void NewDevicesState::use(const QString& address)
{
    const auto device =
        std::find_if(m_offers.begin(), m_offers.end(), [&](const pc_network::NewDevice& each) {
            return each.addressText() == address;
        });
    if (device == m_offers.end())
        return;
    const QString bssid = pc_network::macAddressText(device->mac);
    QObject* context = longLivedContext();
    const QPointer<NewDevicesState> self(this);
    const auto notSaved = [self](const std::exception& error) {
        reportUnhandledException(error);
        if (self) {
            const SubmittedMessage message = notSavedMessage(error);
            self->setResult(message.text, message.display);
        }
    };
    reportFailures(services::preferences().then(
        context,
        [self, address, bssid, context, notSaved](const std::shared_ptr<PreferenceStore>& store) {
            store->setStrings({{controllerAddressKey, address}, {controllerBssidKey, bssid}})
                .then(context,
                      [self, address] {
                          if (!self)
                              return;
                          self->m_offers.clear();
                          // Said where the offer was (the home screen shows its check instead).
                          // An address: no outside text to isolate.
                          const QString text =
                              QStringLiteral("%1 is now the controller's address: the home "
                                             "screen checks it.")
                                  .arg(address);
                          self->setResult(text, text);
                          emit self->stored(address);
                      })
                .onFailed(context, notSaved)
                .onFailed(context, [notSaved] { notSaved(std::runtime_error("unknown error")); });
        }));
}

} // namespace zel
