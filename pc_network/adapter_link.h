// What kind of link an adapter is, and whether our datagrams for the LAN (the setup broadcast,
// the search's sweep, the HTTP check) may leave through it. The setup broadcast spells out the
// WiFi password in its lengths: it must never enter a VPN, whatever the routing table says.
#pragma once

#include <QByteArray>
#include <QString>

namespace pc_network {

enum class LinkType {
    unknown, // not read: never trusted with our datagrams
    wifi,
    wired, // a broadcast link that is not a radio: Ethernet, a bridge, a veth pair
    vpn, // a tunnel, PPP, tun/tap, WireGuard, or a VPN client's virtual Ethernet
    pointToPoint,
    noArp,
    loopback,
};

// May carry datagrams meant for the home network.
constexpr bool carriesLan(LinkType type)
{
    return type == LinkType::wifi || type == LinkType::wired;
}

// For the sentences that name a refused adapter: "a VPN", "a point-to-point link", ... Empty
// for a link that carries the LAN.
QString refusedLinkText(LinkType type);

// The kernel's facts about a link (RTM_GETLINK): ARPHRD_* type, IFF_* flags, the link kind the
// kernel names (IFLA_INFO_KIND: "tun", "wireguard", "veth", ...), and whether it is a radio
// (/sys/class/net/<name>/wireless or phy80211).
struct LinuxLinkFacts
{
    unsigned short arpType = 0;
    unsigned flags = 0;
    QByteArray kind;
    bool wireless = false;
};

// IP Helper's facts about an adapter: its IfType and its description (a VPN client's TAP
// adapter shows as Ethernet and is told apart only by its description).
struct WindowsLinkFacts
{
    unsigned long ifType = 0;
    QString description;
};

LinkType linuxLinkType(const LinuxLinkFacts& facts);
LinkType windowsLinkType(const WindowsLinkFacts& facts);

} // namespace pc_network
