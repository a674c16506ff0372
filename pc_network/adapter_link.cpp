// The judgement of a link from the facts the system gives about it.
#include "adapter_link.h"

#include <QStringList>

namespace pc_network {

namespace {

// Values of <linux/if_arp.h> and <net/if.h>, spelt out so that the judgement is the same
// pure function on every platform (the Windows build tests it too).
constexpr unsigned short arphrdEther = 1;
constexpr unsigned short arphrdIeee802 = 6;
constexpr unsigned short arphrdPpp = 512;
constexpr unsigned short arphrdTunnel = 768;
constexpr unsigned short arphrdTunnel6 = 769;
constexpr unsigned short arphrdLoopback = 772;
constexpr unsigned short arphrdSit = 776;
constexpr unsigned short arphrdIpGre = 778;
constexpr unsigned short arphrdIeee80211 = 801;
constexpr unsigned short arphrdIeee80211Radiotap = 803;
constexpr unsigned short arphrdIp6Gre = 823;
// Devices without a link-layer header, such as tun and WireGuard, report this type, so
// tunnelArpType counts it as a tunnel.
constexpr unsigned short arphrdNone = 0xFFFE;

constexpr unsigned iffBroadcast = 0x2;
constexpr unsigned iffLoopback = 0x8;
constexpr unsigned iffPointToPoint = 0x10;
constexpr unsigned iffNoArp = 0x80;

// IANA ifType values that IP Helper reports.
constexpr unsigned long ifTypeEthernet = 6;
constexpr unsigned long ifTypePpp = 23;
constexpr unsigned long ifTypeLoopback = 24;
constexpr unsigned long ifTypePropVirtual = 53;
constexpr unsigned long ifTypeIeee80211 = 71;
constexpr unsigned long ifTypeTunnel = 131;

// Compares the whole name, case included: "ipvlan_l3" is in the list, a plain "ipvlan" is not, and
// an empty kind matches nothing. The kind is needed beside the ARP type because tap and gretap
// devices report Ethernet there.
bool vpnKind(const QByteArray& kind)
{
    // tun/tap (OpenVPN and most VPN clients), WireGuard, PPP, and the kernel's IP tunnels.
    static const QList<QByteArray> kinds = {"tun",  "wireguard", "ppp",    "gre",      "gretap",
                                            "ipip", "sit",       "ip6tnl", "vti",      "vti6",
                                            "l2tp", "ipvlan_l3", "xfrm",   "amneziawg"};
    return kinds.contains(kind);
}

// Works from the number alone, so a tunnel whose kind is empty is still recognised: type 512 gives
// true, type 1 gives false.
bool tunnelArpType(unsigned short type)
{
    return type == arphrdNone || type == arphrdPpp || type == arphrdTunnel || type == arphrdTunnel6
           || type == arphrdSit || type == arphrdIpGre || type == arphrdIp6Gre;
}

// A VPN client's virtual Ethernet adapter reports IfType 6 like a network card; its driver's
// description is the only thing that tells it apart.
bool vpnDescription(const QString& description)
{
    // A marker may stand anywhere in the description and in any letter case, so "My vpn adapter"
    // matches through "VPN". A short marker added here claims every adapter whose description
    // happens to contain it.
    static const QStringList markers = {
        QStringLiteral("TAP-Windows"),
        QStringLiteral("TAP-Win32"),
        QStringLiteral("Wintun"),
        QStringLiteral("WireGuard"),
        QStringLiteral("OpenVPN"),
        QStringLiteral("VPN"),
        QStringLiteral("Tunnel"),
        QStringLiteral("AnyConnect"),
        QStringLiteral("Fortinet"),
        QStringLiteral("PANGP"),
        QStringLiteral("Juniper"),
        QStringLiteral("Pulse Secure"),
        QStringLiteral("ZeroTier"),
        QStringLiteral("Tailscale"),
        QStringLiteral("NordLynx"),
        QStringLiteral("SonicWall"),
        QStringLiteral("Check Point Virtual"),
    };
    for (const QString& marker : markers) {
        if (description.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString refusedLinkText(LinkType type)
{
    // There is no default label, so a compiler that checks enum switches can point at a link type
    // added without a text.
    switch (type) {
    case LinkType::vpn: return QStringLiteral("a VPN");
    case LinkType::pointToPoint: return QStringLiteral("a point-to-point link");
    case LinkType::noArp: return QStringLiteral("a link without ARP");
    case LinkType::loopback: return QStringLiteral("this PC's loopback adapter");
    case LinkType::unknown: return QStringLiteral("an adapter of unknown kind");
    case LinkType::wifi:
    case LinkType::wired: break;
    }
    return {};
}

// The order of the tests decides. A tap device with arpType 1, iffBroadcast set and kind "tun"
// would pass the Ethernet test at the end, so the VPN test has to stand before it.
LinkType linuxLinkType(const LinuxLinkFacts& facts)
{
    if (facts.arpType == arphrdLoopback || (facts.flags & iffLoopback))
        return LinkType::loopback;
    if (tunnelArpType(facts.arpType) || vpnKind(facts.kind))
        return LinkType::vpn;
    // Tunnels often carry this flag too; those recognised above have already been answered as vpn.
    if (facts.flags & iffPointToPoint)
        return LinkType::pointToPoint;
    if (facts.flags & iffNoArp)
        return LinkType::noArp;
    const bool lanType = facts.arpType == arphrdEther || facts.arpType == arphrdIeee802
                         || facts.arpType == arphrdIeee80211
                         || facts.arpType == arphrdIeee80211Radiotap;
    // Both conditions must hold before a link may count as LAN. Facts left at their defaults,
    // arpType 0 and flags 0, end here as unknown.
    if (!lanType || !(facts.flags & iffBroadcast))
        return LinkType::unknown;
    return facts.wireless ? LinkType::wifi : LinkType::wired;
}

LinkType windowsLinkType(const WindowsLinkFacts& facts)
{
    switch (facts.ifType) {
    case ifTypeLoopback: return LinkType::loopback;
    case ifTypePpp:
    case ifTypeTunnel:
    case ifTypePropVirtual: return LinkType::vpn;
    // A marker in the description outweighs the reported type, for WiFi as for Ethernet.
    case ifTypeIeee80211: return vpnDescription(facts.description) ? LinkType::vpn : LinkType::wifi;
    case ifTypeEthernet: return vpnDescription(facts.description) ? LinkType::vpn : LinkType::wired;
    default: break;
    }
    return LinkType::unknown;
}

} // namespace pc_network
