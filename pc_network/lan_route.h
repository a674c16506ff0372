// Which adapter our datagrams for the home network leave through, decided from what the system
// says right now: the setup broadcast (which carries the WiFi password) and the search for the
// controller. Both refuse, with a sentence that names the adapter and what to do, rather than
// let the routing table send them into a VPN or to a network the user did not mean.
#pragma once

#include "broadcast_route.h"
#include "network_snapshot.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pc_network {

// What the kernel (IP Helper on Windows) says now, read at the moment of sending.
struct KernelView
{
    // The adapter a datagram for the address asked about leaves through; absent: no route.
    std::optional<Adapter> routeAdapter;
    // Every adapter of this PC with its link type.
    std::vector<Adapter> adapters;
};

// How an adapter's name stands in a sentence: as it is (console lines, which escape it), or in
// a first-strong isolate (U+2068 ... U+2069) for text drawn on screen.
enum class NameStyle { plain, isolated };

QString adapterLabel(const Adapter& adapter);
QString styledName(const QString& name, NameStyle style);

struct Refusal
{
    enum class Kind {
        // The datagrams would leave through an adapter that may not carry them (a VPN, ...).
        throughRefused,
        // The WiFi adapter cannot be named for each datagram, and the system would send them
        // through another adapter.
        throughOther,
        // No adapter that may carry them.
        noLan,
        // Several adapters could, and none is known to be WiFi.
        severalLan,
    };
    Kind kind = Kind::noLan;
    Adapter adapter; // throughRefused, throughOther: the adapter they would leave through
    std::vector<Adapter> candidates; // severalLan
    // The search: the address whose way was asked (0: the default route's).
    std::uint32_t towards = 0;
    bool search = false;

    // One sentence and what to do.
    QString sentence(NameStyle style) const;
    // The adapter to disconnect, when there is one to name.
    std::optional<Adapter> culprit() const;
};

struct BroadcastDecision
{
    std::optional<BroadcastRoute> route; // absent: refused
    std::optional<Refusal> refusal;
};

// The setup broadcast's way out. `snapshot` only says which adapter is WiFi and whether it is
// connected; everything else comes from `kernel` (the route for 255.255.255.255 and the
// adapters), read just before the start. A connected WiFi adapter is always pinned, so that a
// VPN coming up during the run cannot divert the broadcast. Without one: the one adapter the
// kernel knows as a radio, else the one up LAN adapter with IPv4; otherwise refused. Never an
// unpinned send through an adapter that was judged wrong.
BroadcastDecision decideBroadcastRoute(const NetworkSnapshot& snapshot, const KernelView& kernel,
                                       PinMethod method);

struct SearchDecision
{
    std::optional<Adapter> adapter; // absent: refused
    std::optional<Refusal> refusal;
};

// The adapter the search for the controller uses: the one towards `towards` (the stored address,
// or 0 for the default route) when it may carry LAN datagrams; else the WiFi adapter, or the one
// up LAN adapter with IPv4; otherwise refused.
SearchDecision decideSearchAdapter(std::uint32_t towards, const KernelView& kernel);

// A stored address the search and the HTTP check may be pointed at: a unicast IPv4 address, not
// 0.0.0.0, loopback, multicast or the limited broadcast.
bool usableControllerAddress(std::uint32_t address);

} // namespace pc_network
