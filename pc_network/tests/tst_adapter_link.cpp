// Which links may carry our LAN datagrams: the kernel's link types, flags and kinds, and IP
// Helper's interface types and descriptions.
#include "adapter_link.h"

#include <QtTest>

using namespace pc_network;

// Feeds hand-written link facts to two classifiers and compares the LinkType each returns. On the
// Linux side the hardware type, flags, kernel link kind and a wireless mark decide together; on
// the Windows side it is the interface type number and the description text. The facts stand in
// the data rows, so the adapters of the machine running the test play no part. LinkType is
// declared as a metatype here because it travels through test columns and QFETCH.
Q_DECLARE_METATYPE(pc_network::LinkType)

namespace {

// <linux/if_arp.h>, <net/if.h>
constexpr unsigned short ether = 1;
constexpr unsigned short ppp = 512;
constexpr unsigned short tunnel = 768;
constexpr unsigned short loopbackType = 772;
constexpr unsigned short ipGre = 778;
constexpr unsigned short none = 0xFFFE;
constexpr unsigned up = 0x1;
constexpr unsigned broadcast = 0x2;
constexpr unsigned loopbackFlag = 0x8;
constexpr unsigned pointToPoint = 0x10;
constexpr unsigned noArp = 0x80;
constexpr unsigned running = 0x40;
// The flags of an ordinary card: 0x1 | 0x2 | 0x40 = 0x43. The rows below take a bit away or add
// one to see the verdict change.
constexpr unsigned lan = up | broadcast | running;

} // namespace

class TestAdapterLink : public QObject
{
    Q_OBJECT
private slots:
    void linuxLinks_data()
    {
        QTest::addColumn<int>("arpType");
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("wireless");
        QTest::addColumn<LinkType>("expected");

        QTest::newRow("ethernet card")
            << int(ether) << lan << QByteArray() << false << LinkType::wired;
        // The same type, flags and kind as the wired card: the wireless mark alone makes it wifi.
        QTest::newRow("wifi card") << int(ether) << lan << QByteArray() << true << LinkType::wifi;
        // A link kind is no reason to refuse by itself: veth and bridge are virtual, yet count as
        // wired.
        QTest::newRow("veth") << int(ether) << lan << QByteArray("veth") << false
                              << LinkType::wired;
        QTest::newRow("bridge") << int(ether) << lan << QByteArray("bridge") << false
                                << LinkType::wired;
        QTest::newRow("tun (ARPHRD_NONE)") << int(none) << (up | running | pointToPoint | noArp)
                                           << QByteArray("tun") << false << LinkType::vpn;
        // A tap device looks like Ethernet: only the kernel's link kind tells.
        QTest::newRow("tap") << int(ether) << lan << QByteArray("tun") << false << LinkType::vpn;
        QTest::newRow("wireguard") << int(none) << (up | running | pointToPoint | noArp)
                                   << QByteArray("wireguard") << false << LinkType::vpn;
        // No kind is given, so type and flags must do. The same flags with Ethernet's type give
        // pointToPoint below, so it is the hardware type that makes this one a VPN.
        QTest::newRow("ppp") << int(ppp) << (up | running | pointToPoint) << QByteArray() << false
                             << LinkType::vpn;
        QTest::newRow("ipip tunnel") << int(tunnel) << (up | running | noArp) << QByteArray("ipip")
                                     << false << LinkType::vpn;
        QTest::newRow("gre") << int(ipGre) << (up | running | noArp) << QByteArray() << false
                             << LinkType::vpn;
        QTest::newRow("loopback") << int(loopbackType) << (up | running | loopbackFlag)
                                  << QByteArray() << false << LinkType::loopback;
        QTest::newRow("point-to-point ethernet") << int(ether) << (up | running | pointToPoint)
                                                 << QByteArray() << false << LinkType::pointToPoint;
        QTest::newRow("ethernet without ARP")
            << int(ether) << (lan | noArp) << QByteArray() << false << LinkType::noArp;
        // Ethernet's type is not enough for wired: without the broadcast bit the link ends as
        // unknown.
        QTest::newRow("ethernet without broadcast")
            << int(ether) << (up | running) << QByteArray() << false << LinkType::unknown;
        // The flags are those of a good card, so only the unfamiliar hardware type can lead to
        // unknown.
        QTest::newRow("unknown hardware")
            << 0xABCD << lan << QByteArray() << false << LinkType::unknown;
    }
    void linuxLinks()
    {
        QFETCH(int, arpType);
        QFETCH(unsigned, flags);
        QFETCH(QByteArray, kind);
        QFETCH(bool, wireless);
        QFETCH(LinkType, expected);
        // The column is an int, and narrowing it back loses nothing: the largest value used,
        // 0xFFFE = 65534, still fits an unsigned short.
        const LinkType type = linuxLinkType(
            LinuxLinkFacts{static_cast<unsigned short>(arpType), flags, kind, wireless});
        QCOMPARE(type, expected);
        // Ties two functions together: a type has a refusal text exactly when it does not carry
        // the LAN. A new LinkType has to be handled in both.
        QCOMPARE(refusedLinkText(type).isEmpty(), carriesLan(type));
    }

    void windowsAdapters_data()
    {
        QTest::addColumn<int>("ifType");
        QTest::addColumn<QString>("description");
        QTest::addColumn<LinkType>("expected");

        QTest::newRow("ethernet") << 6 << "Intel(R) Ethernet Connection I219-V" << LinkType::wired;
        QTest::newRow("wifi") << 71 << "Intel(R) Wi-Fi 6 AX201 160MHz" << LinkType::wifi;
        // "Virtual" in a description must not be enough to refuse an adapter of type 6.
        QTest::newRow("hyper-v switch")
            << 6 << "Hyper-V Virtual Ethernet Adapter" << LinkType::wired;
        QTest::newRow("ppp") << 23 << "WAN Miniport (PPTP)" << LinkType::vpn;
        QTest::newRow("tunnel") << 131 << "Microsoft Teredo Tunneling Adapter" << LinkType::vpn;
        QTest::newRow("proprietary virtual") << 53 << "Some VPN Virtual Adapter" << LinkType::vpn;
        // Type 6 is also what the plain Ethernet card reports, so from here to the lower-case row
        // only the description can reveal the VPN.
        QTest::newRow("TAP as ethernet") << 6 << "TAP-Windows Adapter V9" << LinkType::vpn;
        QTest::newRow("wintun as ethernet") << 6 << "Wintun Userspace Tunnel" << LinkType::vpn;
        QTest::newRow("VPN client as ethernet")
            << 6 << "Cisco AnyConnect Secure Mobility Client Virtual Miniport Adapter"
            << LinkType::vpn;
        // The words are looked for without regard to case.
        QTest::newRow("vpn in lower case") << 6 << "acme vpn adapter" << LinkType::vpn;
        QTest::newRow("loopback") << 24 << "Software Loopback Interface 1" << LinkType::loopback;
        QTest::newRow("unknown type") << 144 << "IEEE 1394" << LinkType::unknown;
    }
    void windowsAdapters()
    {
        QFETCH(int, ifType);
        QFETCH(QString, description);
        QFETCH(LinkType, expected);
        QCOMPARE(windowsLinkType(WindowsLinkFacts{static_cast<unsigned long>(ifType), description}),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestAdapterLink)
#include "tst_adapter_link.moc"
