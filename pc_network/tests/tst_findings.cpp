// The findings a snapshot of the PC's network yields, the causes of a long wait, and what a
// refused start advises.
#include "adapter_link.h"
#include "findings.h"

#include <QtTest>

#include <algorithm>
#include <optional>

using namespace pc_network;

namespace {

using Kinds = QList<int>;

// The same adapter serves as the WiFi link's and as the broadcast's in allWell(), so the two agree
// on index 3. Rows that want a mismatch swap in eth0 with index 2. Fields not listed here, such as
// up and link, keep their defaults.
Adapter wifiAdapter()
{
    return Adapter{QStringLiteral("wlan0"),
                   QStringLiteral("wlan0"),
                   3,
                   {{0xC0A80114u, 24}}}; // 192.168.1.20/24
}

// All well: on 2.4 GHz, WPA2, the WiFi adapter carries the broadcast, no VPN, private, open.
NetworkSnapshot allWell()
{
    NetworkSnapshot snapshot;
    // Needed for any finding to appear: a default NetworkSnapshot leaves this unset, and the table
    // expects it to yield an empty list.
    snapshot.read = true;
    // After the adapter come connected, ssid, frequencyMHz and wpa3Only. 2437 MHz lies in the 2.4
    // GHz band, so the band yields no finding. Rows change one or two of these fields to provoke
    // theirs.
    snapshot.wifi = WifiLink{wifiAdapter(), true, "Home", 2437, false};
    snapshot.limitedBroadcastAdapter = wifiAdapter();
    snapshot.profile = NetworkProfile::privateNetwork;
    snapshot.firewall = FirewallVerdict::open;
    return snapshot;
}

// Keeps order and duplicates, so comparing the result with an expected list also fails when the
// right findings come in the wrong order or twice. The kinds become ints because the tables hold
// them as QList<int>, a type Qt's meta-type system already knows.
Kinds kindsOf(const std::vector<Finding>& findings)
{
    Kinds kinds;
    for (const Finding& each : findings)
        kinds.append(int(each.kind));
    return kinds;
}

// The adapters of the refusal table as the kernel lists them; "-down" marks one without carrier.
Adapter kernelAdapter(const QString& listed)
{
    const bool down = listed.endsWith(QLatin1String("-down"));
    // The suffix "-down" has five characters, so "wlan9-down" becomes "wlan9" and gets the same
    // index, link and address as the adapter with carrier. Only up differs between the two.
    const QString name = down ? listed.chopped(5) : listed;
    Adapter adapter;
    adapter.name = adapter.displayName = name;
    adapter.up = !down;
    if (name == QLatin1String("eth0")) {
        adapter.index = 2;
        adapter.link = LinkType::wired;
        adapter.ipv4 = {{0x0A000005u, 8}};
    } else if (name == QLatin1String("eth1")) {
        adapter.index = 4;
        adapter.link = LinkType::wired;
        adapter.ipv4 = {{0xAC100009u, 16}};
    } else if (name == QLatin1String("vpn0")) {
        adapter.index = 5;
        adapter.link = LinkType::vpn;
        adapter.ipv4 = {{0x0A080002u, 24}};
    } else if (name == QLatin1String("wlan9")) {
        // A /32: no directed broadcast, so Windows cannot hold the signal to it.
        adapter.index = 9;
        adapter.link = LinkType::wifi;
        adapter.ipv4 = {{0xC0A80707u, 32}};
    } else {
        // Ends the whole run, so a misspelt name in a row cannot pass as an adapter without index,
        // link or address.
        qFatal("unknown adapter in the table");
    }
    return adapter;
}

} // namespace

// Lets a snapshot travel through a test table, which stores its cells by meta-type. It has to
// stand at global scope, outside the unnamed namespace, and before the first addColumn or QFETCH
// that uses the type.
Q_DECLARE_METATYPE(pc_network::NetworkSnapshot)

class TestFindings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row. Streaming a snapshot into a row copies it, so s can be changed for the next row
    // without touching earlier ones.
    void findingsOfEachSnapshot_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<Kinds>("expected");

        QTest::newRow("all well") << allWell() << Kinds{};
        QTest::newRow("not read: nothing claimed") << NetworkSnapshot{} << Kinds{};

        NetworkSnapshot s = allWell();
        s.wifi->frequencyMHz = 5180;
        QTest::newRow("5 GHz") << s << Kinds{int(FindingKind::band5GHz)};
        // Builds on the row before: s still differs from allWell() in its frequency alone. 5180
        // MHz belongs to the 5 GHz band, 5955 MHz to the 6 GHz band.
        s.wifi->frequencyMHz = 5955;
        QTest::newRow("6 GHz") << s << Kinds{int(FindingKind::band6GHz)};

        s = allWell();
        s.wifi->wpa3Only = true;
        QTest::newRow("WPA3 only") << s << Kinds{int(FindingKind::wpa3Only)};

        s = allWell();
        // Index 2 against the WiFi adapter's index 3: the broadcast would leave through another
        // adapter.
        s.limitedBroadcastAdapter = Adapter{"eth0", "eth0", 2, {{0x0A000005u, 8}}};
        QTest::newRow("Ethernet carries the broadcast")
            << s << Kinds{int(FindingKind::otherAdapter)};
        // The broadcast adapter is still eth0 from the row before. With index 0 on the WiFi side
        // there is nothing to compare it with, so a difference between 0 and 2 must not be
        // reported.
        s.wifi->adapter.index = 0;
        QTest::newRow("WiFi device not among the kernel's links") << s << Kinds{};

        s = allWell();
        s.vpns = {QStringLiteral("Office")};
        QTest::newRow("VPN up") << s << Kinds{int(FindingKind::vpnUp)};

        s = allWell();
        s.profile = NetworkProfile::publicNetwork;
        // With open, as allWell() sets it, the public profile would yield nothing, as the next row
        // shows. The verdict has to be something else for this finding to appear.
        s.firewall = FirewallVerdict::unknown;
        QTest::newRow("Public profile") << s << Kinds{int(FindingKind::publicProfile)};
        s.firewall = FirewallVerdict::open;
        QTest::newRow("Public profile, rule admits the port") << s << Kinds{};

        s = allWell();
        s.firewall = FirewallVerdict::closed;
        QTest::newRow("port closed") << s << Kinds{int(FindingKind::portClosed)};
        s.firewall = FirewallVerdict::mayBlock;
        QTest::newRow("firewall rules unreadable")
            << s << Kinds{int(FindingKind::firewallMayBlock)};

        s = allWell();
        s.wifi->connected = false;
        // A link that is down has no frequency. The 0 must not lead to a band finding beside the
        // one for the missing connection.
        s.wifi->frequencyMHz = 0;
        QTest::newRow("not connected") << s << Kinds{int(FindingKind::wifiNotConnected)};

        s = allWell();
        s.wifi.reset();
        QTest::newRow("no WiFi adapter") << s << Kinds{int(FindingKind::noWifiAdapter)};
        // Separates "there is no WiFi adapter" from "it could not be found out". The link is empty
        // in both rows, and this flag alone silences noWifiAdapter. Ethernet carrying the
        // broadcast is no finding here either, as there is no WiFi adapter to set it against.
        s.wifiKnown = false;
        s.limitedBroadcastAdapter = Adapter{"eth0", "eth0", 2, {{0x0A000005u, 8}}};
        QTest::newRow("WiFi could not be asked: nothing said of it") << s << Kinds{};

        // Four causes at once fix the order: band, VPN, profile, port. The row also shows that a
        // closed port does not replace the public profile finding, whereas an open one removes it.
        s = allWell();
        s.wifi->frequencyMHz = 5500;
        s.vpns = {QStringLiteral("wg0")};
        s.profile = NetworkProfile::publicNetwork;
        s.firewall = FirewallVerdict::closed;
        QTest::newRow("several, in order")
            << s
            << Kinds{int(FindingKind::band5GHz), int(FindingKind::vpnUp),
                     int(FindingKind::publicProfile), int(FindingKind::portClosed)};
    }
    void findingsOfEachSnapshot()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(Kinds, expected);

        const std::vector<Finding> findings = findingsFor(snapshot);
        // Compares whole lists, so a missing, surplus or misplaced finding fails the row.
        QCOMPARE(kindsOf(findings), expected);
        for (const Finding& each : findings) {
            QVERIFY(!each.sentence.isEmpty());
            QVERIFY(!each.action.isEmpty());
        }
        // The notice leaves out only what may not be true.
        Kinds notices = expected;
        // For the row with unreadable rules findingsFor() gives firewallMayBlock and the notice
        // must be empty. In the other rows both lists are equal, order included.
        notices.removeAll(int(FindingKind::firewallMayBlock));
        QCOMPARE(kindsOf(noticeFindings(snapshot)), notices);
    }

    void otherNetworkWarning_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("warned");

        QTest::newRow("same network") << allWell() << QByteArray("Home") << false;
        QTest::newRow("another network") << allWell() << QByteArray("Guest") << true;
        QTest::newRow("differs in case") << allWell() << QByteArray("home") << true;
        NetworkSnapshot latin1 = allWell();
        // The byte 0xE4 followed by "r" is not valid UTF-8. Decoding puts U+FFFD in its place, and
        // encoding that again gives the three bytes EF BF BD. The chosen name therefore differs
        // from the raw SSID byte for byte, yet no warning may come: the PC's name has to be
        // compared after the same decoding.
        latin1.wifi->ssid = QByteArray("G\xe4rten");
        QTest::newRow("not UTF-8, as the list decodes it")
            << latin1 << QString::fromUtf8(QByteArray("G\xe4rten")).toUtf8() << false;
        NetworkSnapshot s = allWell();
        // The ssid field still says "Home", which differs from "Guest". Without a connection that
        // name must not count.
        s.wifi->connected = false;
        QTest::newRow("PC not connected") << s << QByteArray("Guest") << false;
        QTest::newRow("not read") << NetworkSnapshot{} << QByteArray("Guest") << false;
    }
    void otherNetworkWarning()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, warned);
        // The namespace has to be written out: inside this class the plain name finds the test
        // slot, which takes no arguments, and hides the function under test.
        QCOMPARE(pc_network::otherNetworkWarning(snapshot, chosen).has_value(), warned);
    }

    // The start as the kernel and the snapshot have it, then what the waiting dialog says. While
    // WiFi is known but not connected the advice is to connect it; a sentence never has the user
    // disconnect the only LAN adapter that works.
    void refusalAdviceFitsTheSituation_data()
    {
        QTest::addColumn<QString>("wifi"); // "connected", "not connected" or "none known"
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("expected"); // empty: not refused

        // U+2068 and U+2069 open and close a directional isolate around each name. They are part
        // of the expected text, as the advice is first asked for with NameStyle::isolated.
        const QString connectIt = QStringLiteral(
            "This PC's WiFi (\u2068wlan9\u2069) is not connected to \u2068Garden\u2069: connect "
            "it, then try again.");
        // Differs from the row in which Ethernet alone carries it just by wlan9 being up. There
        // eth0 is used without a refusal; here a second LAN adapter is up, and the start is
        // refused with the advice to connect WiFi.
        QTest::newRow("WiFi not connected, Ethernet carries it")
            << "not connected" << QStringList{"wlan9", "eth0"} << "eth0" << false << connectIt;
        QTest::newRow("WiFi not connected, two Ethernets")
            << "not connected" << QStringList{"wlan9-down", "eth0", "eth1"} << "eth0" << false
            << connectIt;
        QTest::newRow("WiFi not connected, a VPN only")
            << "not connected" << QStringList{"wlan9-down", "vpn0"} << "vpn0" << false << connectIt;
        // The empty route leaves kernel.routeAdapter unset, as on a PC that has no way out at all.
        QTest::newRow("WiFi not connected, nothing up")
            << "not connected" << QStringList{"wlan9-down"} << "" << false << connectIt;
        QTest::newRow("WiFi not connected, Ethernet alone carries it: sent through it")
            << "not connected" << QStringList{"wlan9-down", "eth0"} << "eth0" << false << "";
        // Here the advice may name eth0, because wlan9 is up and has an address, so a working LAN
        // adapter remains once eth0 is gone.
        QTest::newRow("WiFi connected, Ethernet takes the signal: WiFi stays")
            << "connected" << QStringList{"wlan9", "eth0"} << "eth0" << false
            << "The setup signal would leave through \u2068eth0\u2069, not through WiFi. "
               "Disconnect \u2068eth0\u2069 and try again.";
        QTest::newRow("WiFi unknown, a VPN only")
            << "none known" << QStringList{"vpn0"} << "vpn0" << false
            << "The setup signal would leave through \u2068vpn0\u2069, a VPN, not through WiFi. "
               "Disconnect \u2068vpn0\u2069 and try again.";
        // The network state matches the VPN rows above, with WiFi known but not connected, yet the
        // advice is not to connect it. A refused search has wording of its own, which takes
        // precedence.
        QTest::newRow("the search: its own sentence")
            << "not connected" << QStringList{"vpn0"} << "vpn0" << true
            << "The way to your network leads through \u2068vpn0\u2069, a VPN: the search would "
               "leave your home network. Disconnect \u2068vpn0\u2069 and try again.";
    }

    void refusalAdviceFitsTheSituation()
    {
        QFETCH(QString, wifi);
        QFETCH(QStringList, adapters);
        QFETCH(QString, route);
        QFETCH(bool, search);
        QFETCH(QString, expected);

        NetworkSnapshot snapshot;
        snapshot.read = true;
        if (wifi != QLatin1String("none known")) {
            // Asked for without "-down", so this copy is up even in rows whose kernel list has
            // wlan9 down. Whether the adapter has carrier is told by the kernel's list, whether
            // WiFi is connected by the link's own flag.
            Adapter named = kernelAdapter(QStringLiteral("wlan9"));
            // The addresses then stand in the kernel's list alone; code that read them from the
            // snapshot's WiFi link would find none.
            named.ipv4.clear();
            snapshot.wifi =
                WifiLink{named, wifi == QLatin1String("connected"),
                         wifi == QLatin1String("connected") ? "Garden" : "", 2437, false};
        }
        // Without this, an empty link would mean a PC that has no WiFi adapter, which is a
        // different situation from WiFi that could not be asked.
        snapshot.wifiKnown = wifi != QLatin1String("none known");
        KernelView kernel;
        for (const QString& listed : adapters)
            kernel.adapters.push_back(kernelAdapter(listed));
        if (!route.isEmpty())
            kernel.routeAdapter = kernelAdapter(route);

        std::optional<Refusal> refusal;
        // The two starts are decided by different functions, but both hand back an optional
        // Refusal, so the checks below serve for both.
        if (search) {
            refusal = decideSearchAdapter(0, kernel).refusal;
        } else {
            refusal = decideBroadcastRoute(snapshot, kernel, PinMethod::directedBroadcast).refusal;
        }
        // Checks both directions: a refusal where none is expected fails as much as a missing one.
        // After it, an empty refusal means the row is done, and the dereference below is reached
        // only with a value.
        QCOMPARE(refusal.has_value(), !expected.isEmpty());
        if (!refusal)
            return;
        const QString advice =
            refusalAdvice(*refusal, snapshot, QStringLiteral("Garden"), NameStyle::isolated);
        QCOMPARE(advice, expected);
        // The plain style must give the same words without the isolates, so the expected text is
        // derived from the isolated one and needs no column of its own.
        QCOMPARE(refusalAdvice(*refusal, snapshot, QStringLiteral("Garden"), NameStyle::plain),
                 QString(expected).remove(QChar(0x2068)).remove(QChar(0x2069)));

        // Whatever it names to disconnect leaves another LAN adapter that works.
        for (const Adapter& each : kernel.adapters) {
            // Searches for the name together with its isolates, so a name that merely begins alike
            // cannot match.
            if (!advice.contains(QStringLiteral("Disconnect \u2068%1\u2069").arg(each.name)))
                continue;
            // A LAN adapter works when it is up, its link type carries a LAN and it has an
            // address. For the row with WiFi connected, eth0 meets all three and so does wlan9, so
            // the advice passes. An adapter that fails one of them, such as a VPN by its link
            // type, may be named even if it is the last one.
            const bool lan = each.up && carriesLan(each.link) && !each.ipv4.empty();
            const bool other = std::any_of(
                kernel.adapters.begin(), kernel.adapters.end(), [&](const Adapter& another) {
                    return another.name != each.name && another.up && carriesLan(another.link)
                           && !another.ipv4.empty();
                });
            QVERIFY2(!lan || other, qPrintable(each.name + " is the only adapter that works"));
        }
    }

    // The explanation of a long wait, line by line: each expected line is named by a phrase only
    // it holds, and the lines shown are exactly these, in this order.
    void waitExplanationInOrder_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<bool>("typoWarned");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("lines");

        // Also expected at 59 s: below one minute the heading keeps saying 45 s. From 60 s on it
        // counts whole minutes, rounded down, so 150 s and 179 s both read "2 min".
        const QString heading45 = QStringLiteral("No answer after 45 s. Likely causes:");
        const QString band = QStringLiteral("\u2022 The controller only hears 2.4 GHz: if");
        const QString typo = QStringLiteral(
            "\u2022 The password differs from the one this PC uses for Home: check it.");
        const QString mistyped = QStringLiteral("\u2022 A mistyped password");
        const QString fiveGHz = QStringLiteral("\u2022 This PC is on 5 GHz");
        const QString mayBlock = QStringLiteral("\u2022 A firewall on this PC may block");
        const QString closed = QStringLiteral("\u2022 The firewall blocks");
        const QString vpn = QStringLiteral("\u2022 A VPN is connected (wg0)");
        const QString setupMode = QStringLiteral("\u2022 The controller is not in Setup Mode");
        const QString tooFar = QStringLiteral("\u2022 The controller is too far");
        // Expected from 180 s on: the row at 179 s lacks it, those at 180 s and 600 s have it just
        // before the closing line.
        const QString apMode = QStringLiteral(
            "Still nothing after 3 minutes: try AP Mode on the home screen instead.");
        const QString goesOn = QStringLiteral("The setup goes on until you press Stop.");

        NetworkSnapshot fiveUnread = allWell();
        fiveUnread.wifi->frequencyMHz = 5180;
        fiveUnread.firewall = FirewallVerdict::mayBlock;
        NetworkSnapshot vpnUnread = allWell();
        vpnUnread.vpns = {QStringLiteral("wg0")};
        vpnUnread.firewall = FirewallVerdict::mayBlock;
        NetworkSnapshot closedPort = allWell();
        closedPort.firewall = FirewallVerdict::closed;
        NetworkSnapshot bandUnknown = allWell();
        // Still connected, but on an unknown frequency. This differs from notConnected below,
        // which keeps 2437 MHz and must nevertheless show the general band cause.
        bandUnknown.wifi->frequencyMHz = 0;
        bandUnknown.firewall = FirewallVerdict::unknown;
        NetworkSnapshot notConnected = allWell();
        notConnected.wifi->connected = false;

        // On 2.4 GHz with the firewall open: neither the band nor a firewall is a cause.
        QTest::newRow("all well") << allWell() << false << 45
                                  << QStringList{heading45, mistyped, setupMode, tooFar, goesOn};
        // What this PC found first; the firewall it could not read after it, before the rest.
        QTest::newRow("5 GHz, unread firewall")
            << fiveUnread << false << 45
            << QStringList{heading45, fiveGHz, mayBlock, mistyped, setupMode, tooFar, goesOn};
        // The warned password first, in place of the general mistyped one.
        QTest::newRow("5 GHz, unread firewall, warned, 2 min")
            << fiveUnread << true << 150
            << QStringList{QStringLiteral("No answer after 2 min. Likely causes:"),
                           typo,
                           fiveGHz,
                           mayBlock,
                           setupMode,
                           tooFar,
                           goesOn};
        // One second short of the limit. With typoWarned the specific password line takes the
        // place of the general mistyped one, and no line about AP Mode may appear yet.
        QTest::newRow("just before 3 min")
            << allWell() << true << 179
            << QStringList{QStringLiteral("No answer after 2 min. Likely causes:"), typo, setupMode,
                           tooFar, goesOn};
        QTest::newRow("VPN, unread firewall, warned, 3 min")
            << vpnUnread << true << 180
            << QStringList{QStringLiteral("No answer after 3 min. Likely causes:"),
                           typo,
                           vpn,
                           mayBlock,
                           setupMode,
                           tooFar,
                           apMode,
                           goesOn};
        // A closed port counts as something this PC found, so it stands before the general causes,
        // and no line says that a firewall may block.
        QTest::newRow("closed port, 10 min")
            << closedPort << false << 600
            << QStringList{QStringLiteral("No answer after 10 min. Likely causes:"),
                           closed,
                           mistyped,
                           setupMode,
                           tooFar,
                           apMode,
                           goesOn};
        // Nothing rules the band out: the general band cause stays.
        QTest::newRow("band and firewall unknown, 59 s")
            << bandUnknown << false << 59
            << QStringList{heading45, band, mistyped, setupMode, tooFar, goesOn};
        // An unread snapshot can rule nothing out, so the band cause shows, but nothing is claimed
        // about WiFi, VPN or firewall.
        QTest::newRow("snapshot not read, 1 min")
            << NetworkSnapshot{} << false << 60
            << QStringList{QStringLiteral("No answer after 1 min. Likely causes:"),
                           band,
                           mistyped,
                           setupMode,
                           tooFar,
                           goesOn};
        // Connected no more: the band it was on says nothing now.
        QTest::newRow("WiFi not connected")
            << notConnected << true << 45
            << QStringList{
                   heading45, typo,      QStringLiteral("\u2022 This PC's WiFi is not connected"),
                   band,      setupMode, tooFar,
                   goesOn};
    }

    void waitExplanationInOrder()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(bool, typoWarned);
        QFETCH(int, seconds);
        QFETCH(QStringList, lines);
        const QStringList shown = waitExplanation(
            snapshot, WaitFacts{QStringLiteral("Home"), typoWarned, std::chrono::seconds(seconds)},
            NameStyle::plain);
        const auto report = [&] { return qPrintable(shown.join(QLatin1Char('\n'))); };
        // The size goes first: a failed check leaves the function, so shown.at(i) below cannot run
        // past the end. It also catches surplus lines, which the loop would not see.
        QVERIFY2(shown.size() == lines.size(), report());
        // Compares beginnings, since most expected lines are cut short. Details of the wording
        // after the phrase can change without breaking the table.
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(shown.at(i).startsWith(lines.at(i)), report());
    }

    // The network name is isolated inside the sentence, so that its direction cannot turn ours.
    void waitExplanationIsolatesTheName()
    {
        // U+202E makes the text after it run from right to left, so "emoH" is displayed as "Home".
        // Left open, it would go on to reverse the rest of the sentence; the closing isolate ends
        // its effect.
        const QString rtl = QStringLiteral("\u202eemoH");
        // typoWarned is true to bring up the line that holds the network name. It comes right
        // after the heading, hence index 1 below.
        const QStringList shown = waitExplanation(
            allWell(), WaitFacts{rtl, true, std::chrono::seconds(45)}, NameStyle::isolated);
        QCOMPARE(shown.at(1), QStringLiteral("\u2022 The password differs from the one this PC "
                                             "uses for \u2068\u202eemoH\u2069: check it."));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestFindings)
#include "tst_findings.moc"
