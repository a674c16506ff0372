// The choice of the adapter for our LAN datagrams, and the sentences that refuse one.
#include "lan_route.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace pc_network {

namespace {

// The index decides whenever both sides have one, so 3 and 5 differ even under the same name, and
// 3 and 3 match after a rename. The name counts only when an index is 0, and two empty names never
// match, or two blank entries would pass for one adapter.
bool sameAdapter(const Adapter& a, const Adapter& b)
{
    if (a.index != 0 && b.index != 0)
        return a.index == b.index;
    return !a.name.isEmpty() && a.name == b.name;
}

// The adapter as the kernel lists it now (fresh addresses and state), found by index, then
// by name; the given one when the kernel does not list it.
Adapter freshAdapter(const Adapter& adapter, const std::vector<Adapter>& adapters)
{
    // Without the test for 0, an adapter with no index would match the first listed entry that has
    // none either.
    const auto byIndex = std::find_if(adapters.begin(), adapters.end(), [&](const Adapter& each) {
        return adapter.index != 0 && each.index == adapter.index;
    });
    if (byIndex != adapters.end())
        return *byIndex;
    const auto byName = std::find_if(adapters.begin(), adapters.end(), [&](const Adapter& each) {
        return !adapter.name.isEmpty() && each.name == adapter.name;
    });
    return byName != adapters.end() ? *byName : adapter;
}

// All three conditions are needed: an adapter that is up with a LAN link but has no IPv4 address
// is no candidate for these IPv4 datagrams.
bool usableLan(const Adapter& adapter)
{
    return adapter.up && carriesLan(adapter.link) && !adapter.ipv4.empty();
}

// The one adapter that the kernel knows as a radio, else the one LAN adapter; `several` gets
// the candidates when there is more than one.
std::optional<Adapter> soleLanAdapter(const std::vector<Adapter>& adapters,
                                      std::vector<Adapter>& several)
{
    std::vector<Adapter> radios;
    std::vector<Adapter> lans;
    for (const Adapter& adapter : adapters) {
        if (!usableLan(adapter))
            continue;
        lans.push_back(adapter);
        if (adapter.link == LinkType::wifi)
            radios.push_back(adapter);
    }
    // Radios outrank the rest: with one Ethernet and one WiFi adapter usable, the list holds only
    // the WiFi one and it is returned. Two Ethernet adapters and no radio end up in `several`; no
    // usable adapter leaves `several` empty, which the callers read as "no LAN".
    const std::vector<Adapter>& candidates = radios.empty() ? lans : radios;
    if (candidates.size() == 1)
        return candidates.front();
    several = candidates;
    return std::nullopt;
}

QString namesList(const std::vector<Adapter>& adapters, NameStyle style)
{
    QStringList names;
    for (const Adapter& adapter : adapters)
        names << styledName(adapterLabel(adapter), style);
    // One name would otherwise come out as " or A", and an empty list has no last element to take.
    // Three names give "A, B or C".
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The link type picks the wording: a link that may carry LAN datagrams is merely the wrong
// adapter, any other is one they must not use.
Refusal refusalThrough(const Adapter& adapter)
{
    Refusal refusal;
    refusal.kind =
        carriesLan(adapter.link) ? Refusal::Kind::throughOther : Refusal::Kind::throughRefused;
    refusal.adapter = adapter;
    return refusal;
}

BroadcastDecision refused(Refusal refusal)
{
    return BroadcastDecision{std::nullopt, std::move(refusal)};
}

// Pins the broadcast to `adapter`. When this platform cannot name it for each datagram, the
// system's own route is acceptable only when it leads through that very adapter.
BroadcastDecision pinTo(const Adapter& adapter, const QString& why,
                        const std::optional<Adapter>& route, PinMethod method)
{
    // Pinning is tried first, since a pinned broadcast does not depend on where the routing table
    // points.
    BroadcastRoute pinned = routeThroughAdapter(adapter, method);
    if (pinned.pinned()) {
        pinned.reason += QStringLiteral(", because ") + why;
        return BroadcastDecision{pinned, std::nullopt};
    }
    // The route comes from the kernel's view and may carry other details than `adapter`, so the
    // two are compared by identity and not field by field.
    if (route && sameAdapter(*route, adapter)) {
        BroadcastRoute unpinned;
        unpinned.destination = BroadcastRoute::limitedBroadcast();
        unpinned.reason = QStringLiteral("255.255.255.255: %1 carries it and cannot be named "
                                         "for each datagram")
                              .arg(adapterLabel(adapter));
        return BroadcastDecision{unpinned, std::nullopt};
    }
    // The refusal names the adapter the route leads through, not the one we wanted, because that
    // is the one to disconnect.
    if (route)
        return refused(refusalThrough(*route));
    Refusal refusal;
    refusal.kind = Refusal::Kind::noLan;
    return refused(refusal);
}

} // namespace

// Falls back from the display name to the system name to the number, so a sentence never has a
// gap: index 7 without names reads "interface 7".
QString adapterLabel(const Adapter& adapter)
{
    if (!adapter.displayName.isEmpty())
        return adapter.displayName;
    if (!adapter.name.isEmpty())
        return adapter.name;
    return QStringLiteral("interface %1").arg(adapter.index);
}

QString styledName(const QString& name, NameStyle style)
{
    if (style == NameStyle::plain)
        return name;
    // The isolate keeps a right-to-left adapter name from reordering the words around it on
    // screen.
    return QChar(0x2068) + name + QChar(0x2069);
}

QString Refusal::sentence(NameStyle style) const
{
    const QString name = styledName(adapterLabel(adapter), style);
    switch (kind) {
    case Kind::throughRefused:
        if (search) {
            const QString way =
                towards == 0 ? QStringLiteral("The way to your network")
                             : QStringLiteral("The way to ") + QHostAddress(towards).toString();
            // One arg() call with all three texts replaces the markers in a single pass, so a "%1"
            // inside an adapter name stays as it is. Chained calls would substitute it again.
            return QStringLiteral("%1 leads through %2, %3: the search would leave your home "
                                  "network. Disconnect %2 and try again.")
                .arg(way, name, refusedLinkText(adapter.link));
        }
        return QStringLiteral("The setup signal would leave through %1, %2, not through WiFi. "
                              "Disconnect %1 and try again.")
            .arg(name, refusedLinkText(adapter.link));
    case Kind::throughOther:
        return QStringLiteral("The setup signal would leave through %1, not through WiFi. "
                              "Disconnect %1 and try again.")
            .arg(name);
    case Kind::noLan:
        if (search)
            return QStringLiteral("No network connection leads to the controller. Connect this "
                                  "PC to your home network and try again.");
        return QStringLiteral("This PC has no network connection that can carry the setup "
                              "signal. Connect this PC to your WiFi network and try again.");
    case Kind::severalLan:
        if (search)
            return QStringLiteral("The search could leave through %1, and this PC cannot tell "
                                  "which one leads to your home network. Disconnect the others "
                                  "and try again.")
                .arg(namesList(candidates, style));
        return QStringLiteral("The setup signal could leave through %1, and this PC cannot tell "
                              "which one is your WiFi. Disconnect the others and try again.")
            .arg(namesList(candidates, style));
    }
    return {};
}

// For the other two kinds `adapter` was never filled in, so returning it would name a blank
// adapter.
std::optional<Adapter> Refusal::culprit() const
{
    if (kind == Kind::throughRefused || kind == Kind::throughOther)
        return adapter;
    return std::nullopt;
}

BroadcastDecision decideBroadcastRoute(const NetworkSnapshot& snapshot, const KernelView& kernel,
                                       PinMethod method)
{
    if (snapshot.wifi && snapshot.wifi->connected) {
        // The snapshot may be older than the kernel's list, so its addresses and state are
        // replaced before anything is pinned to them.
        Adapter wifi = freshAdapter(snapshot.wifi->adapter, kernel.adapters);
        // The system's WiFi service names it: a radio, whatever else the kernel says of it.
        wifi.link = LinkType::wifi;
        return pinTo(wifi, QStringLiteral("it is the connected WiFi adapter"), kernel.routeAdapter,
                     method);
    }
    std::vector<Adapter> several;
    if (const std::optional<Adapter> sole = soleLanAdapter(kernel.adapters, several)) {
        const QString why = sole->link == LinkType::wifi
                                ? QStringLiteral("it is the only WiFi adapter that is up")
                                : QStringLiteral("it is the only network adapter that is up");
        return pinTo(*sole, why, kernel.routeAdapter, method);
    }
    Refusal refusal;
    if (!several.empty()) {
        refusal.kind = Refusal::Kind::severalLan;
        refusal.candidates = several;
    } else if (kernel.routeAdapter && !carriesLan(kernel.routeAdapter->link)) {
        // Reached only when no LAN adapter is usable, for instance when a VPN is all that is left.
        // A route through a LAN link that is down or has no IPv4 address falls to noLan instead.
        refusal = refusalThrough(*kernel.routeAdapter);
    } else {
        refusal.kind = Refusal::Kind::noLan;
    }
    return refused(refusal);
}

SearchDecision decideSearchAdapter(std::uint32_t towards, const KernelView& kernel)
{
    // Unlike the broadcast, the search follows the kernel's route first and looks for a sole
    // adapter only when that route is absent or refused.
    if (kernel.routeAdapter && carriesLan(kernel.routeAdapter->link))
        return SearchDecision{freshAdapter(*kernel.routeAdapter, kernel.adapters), std::nullopt};
    std::vector<Adapter> several;
    if (const std::optional<Adapter> sole = soleLanAdapter(kernel.adapters, several))
        return SearchDecision{sole, std::nullopt};
    Refusal refusal;
    refusal.search = true;
    refusal.towards = towards;
    // A refused route is reported before several candidates: with a VPN route and two Ethernet
    // adapters the user is told to disconnect the VPN, while the broadcast decision would list the
    // two adapters.
    if (kernel.routeAdapter) {
        // A route through a LAN adapter is taken above: only a refused one gets here.
        refusal.kind = Refusal::Kind::throughRefused;
        refusal.adapter = *kernel.routeAdapter;
    } else if (!several.empty()) {
        refusal.kind = Refusal::Kind::severalLan;
        refusal.candidates = several;
    } else {
        refusal.kind = Refusal::Kind::noLan;
    }
    return SearchDecision{std::nullopt, refusal};
}

bool usableControllerAddress(std::uint32_t address)
{
    const QHostAddress host(address);
    return address != 0 && !host.isLoopback() && !host.isMulticast() && !host.isBroadcast();
}

} // namespace pc_network
