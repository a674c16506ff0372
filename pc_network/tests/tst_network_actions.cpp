// The decisions of a band move: which access point, when it is offered, what hands back and
// what the notice says.
#include "network_actions.h"

#include <QtTest>

using namespace pc_network;

namespace {

// Feeds hand-made WiFi states to the functions that decide a band move and compares their answers,
// without asking NetworkManager anything. onFiveGHz() and snapshotOn() build a state in which the
// move is offered, and most rows copy it and change what they are about. The snapshot and the
// connection are two separate readings of the system, so offersBandMove is also tested with the
// two in disagreement. The last tests fix the exact wording shown to the user.
const QString apPath = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/");

// The name becomes the last part of the D-Bus path, so a row can expect apPath plus that name as
// the chosen id.
HeardAccessPoint heard(const QString& name, const QByteArray& ssid, int frequency, int strength)
{
    return HeardAccessPoint{apPath + name, ssid, frequency, strength};
}

// On "Home" at 5180 MHz, with one 2.4 GHz access point of it heard.
WifiConnection onFiveGHz()
{
    WifiConnection wifi;
    wifi.device = QStringLiteral("/org/freedesktop/NetworkManager/Devices/0");
    wifi.connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/1");
    wifi.accessPoint = apPath + "five";
    wifi.ssid = "Home";
    wifi.frequencyMHz = 5180;
    // The 2.4 GHz access point stands last; a row of offersBandMove_data removes it with
    // pop_back().
    wifi.heard = {heard("five", "Home", 5180, 80), heard("two", "Home", 2437, 40)};
    return wifi;
}

// Describes a connected link on wlan0. An empty name or a frequency of 0 is passed through as it
// is, for the rows about hidden networks and unknown bands.
NetworkSnapshot snapshotOn(const QByteArray& ssid, int frequency)
{
    NetworkSnapshot snapshot;
    snapshot.read = true;
    snapshot.wifi = WifiLink{Adapter{QStringLiteral("wlan0"), QStringLiteral("wlan0"), 3, {}}, true,
                             ssid, frequency, false};
    return snapshot;
}

} // namespace

// The declarations let these types travel through the test data columns. They have to stand
// outside any namespace and before the first addColumn that uses them.
Q_DECLARE_METATYPE(pc_network::WifiConnection)
Q_DECLARE_METATYPE(pc_network::NetworkSnapshot)
Q_DECLARE_METATYPE(std::optional<pc_network::WifiConnection>)

class TestNetworkActions : public QObject
{
    Q_OBJECT
private slots:
    void strongest24GHz_data()
    {
        QTest::addColumn<WifiConnection>("wifi");
        // The id of the access point to choose; empty means that there is none.
        QTest::addColumn<QString>("expected");

        QTest::newRow("the one 2.4 GHz access point") << onFiveGHz() << apPath + "two";
        // w is used again by the rows below. Each row stores its own copy, and w is set afresh
        // before the next change.
        WifiConnection w = onFiveGHz();
        // 70 beats the 40 of "two" and the 10 of "weaker", although it is neither first nor last
        // in the list.
        w.heard.push_back(heard("stronger", "Home", 2462, 70));
        w.heard.push_back(heard("weaker", "Home", 2412, 10));
        QTest::newRow("the strongest of three") << w << apPath + "stronger";
        w = onFiveGHz();
        // Both have strength 40, so the earlier entry stays chosen; only a greater strength
        // replaces it.
        w.heard.push_back(heard("equal", "Home", 2462, 40));
        QTest::newRow("equals: the first") << w << apPath + "two";
        w = onFiveGHz();
        // All three extra entries are stronger at 90, but "home" and "Home2" are not exactly
        // "Home", and 5955 MHz lies in the 6 GHz band.
        w.heard = {heard("five", "Home", 5180, 80), heard("neighbour", "home", 2437, 90),
                   heard("prefix", "Home2", 2437, 90), heard("six", "Home", 5955, 90)};
        QTest::newRow("other names and bands never") << w << QString();
        w = onFiveGHz();
        // 2484 MHz is channel 14, set apart from channel 13 at 2472 MHz, so an upper limit drawn
        // there would lose it. A frequency of 0 is unknown and loses despite its strength of 90.
        w.heard = {heard("two", "Home", 2484, 30), heard("unknown", "Home", 0, 90)};
        QTest::newRow("channel 14 counts, no frequency does not") << w << apPath + "two";
        w = onFiveGHz();
        w.heard = {HeardAccessPoint{QString(), "Home", 2437, 90}};
        QTest::newRow("no id to ask for") << w << QString();
    }

    void strongest24GHz()
    {
        QFETCH(WifiConnection, wifi);
        QFETCH(QString, expected);
        // The slot has the same name as the function it tests, so the call needs the namespace;
        // without it the name would mean the slot.
        const auto chosen = pc_network::strongest24GHz(wifi);
        QCOMPARE(chosen ? chosen->id : QString(), expected);
    }

    void offersBandMove_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<std::optional<WifiConnection>>("wifi");
        QTest::addColumn<bool>("offered");

        QTest::newRow("5 GHz, 2.4 GHz heard")
            << snapshotOn("Home", 5180) << std::optional(onFiveGHz()) << true;
        // Only the snapshot says 5955 MHz here, the connection still says 5180. In the next row
        // the snapshot says 2437 and the offer is gone, so the snapshot's band decides.
        QTest::newRow("6 GHz") << snapshotOn("Home", 5955) << std::optional(onFiveGHz()) << true;
        QTest::newRow("already 2.4 GHz")
            << snapshotOn("Home", 2437) << std::optional(onFiveGHz()) << false;
        // A frequency of 0 is not taken for a higher band.
        QTest::newRow("band not known")
            << snapshotOn("Home", 0) << std::optional(onFiveGHz()) << false;
        // The connection describes "Home" while the system's link is "Office", so its access
        // points say nothing about the network in use.
        QTest::newRow("the system's connection is another network")
            << snapshotOn("Office", 5180) << std::optional(onFiveGHz()) << false;
        QTest::newRow("connection not read")
            << snapshotOn("Home", 5180) << std::optional<WifiConnection>() << false;
        NetworkSnapshot s = snapshotOn("Home", 5180);
        s.wifi->connected = false;
        QTest::newRow("not connected") << s << std::optional(onFiveGHz()) << false;
        QTest::newRow("snapshot not read")
            << NetworkSnapshot{} << std::optional(onFiveGHz()) << false;
        WifiConnection w = onFiveGHz();
        // Leaves only the 5180 MHz access point, so strongest24GHz has nothing to choose.
        w.heard.pop_back();
        QTest::newRow("no 2.4 GHz access point")
            << snapshotOn("Home", 5180) << std::optional(w) << false;
        w = onFiveGHz();
        // This is the path that handBackFor returns, so without it there would be nothing to go
        // back to.
        w.connection.clear();
        QTest::newRow("no saved connection to borrow")
            << snapshotOn("Home", 5180) << std::optional(w) << false;
        w = onFiveGHz();
        // Snapshot, connection and access point all have the empty name and would match one
        // another, so an empty name has to be refused for itself.
        w.ssid.clear();
        w.heard = {heard("hidden", "", 2437, 50)};
        QTest::newRow("hidden network, empty name")
            << snapshotOn("", 5180) << std::optional(w) << false;
    }

    void offersBandMove()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(std::optional<WifiConnection>, wifi);
        QFETCH(bool, offered);
        QCOMPARE(pc_network::offersBandMove(snapshot, wifi), offered);
    }

    void handBackIsTheSameConnectionOnTheSameDevice()
    {
        const WifiConnection wifi = onFiveGHz();
        // The hand-back names device and connection but no access point. The extra parentheses
        // keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(handBackFor(wifi), (HandBack{wifi.device, wifi.connection}));
    }

    void uses24GHz_data()
    {
        QTest::addColumn<NetworkSnapshot>("snapshot");
        QTest::addColumn<bool>("done");
        QTest::newRow("2.4 GHz") << snapshotOn("Home", 2412) << true;
        QTest::newRow("still 5 GHz") << snapshotOn("Home", 5180) << false;
        // The band alone is not enough: the link must be on the network that the move was for.
        QTest::newRow("another network on 2.4 GHz") << snapshotOn("Office", 2412) << false;
        NetworkSnapshot s = snapshotOn("Home", 2412);
        s.wifi->connected = false;
        QTest::newRow("disconnected meanwhile") << s << false;
        // A snapshot that was not read has no link to look at and must count as not moved.
        QTest::newRow("nothing read") << NetworkSnapshot{} << false;
    }

    void uses24GHz()
    {
        QFETCH(NetworkSnapshot, snapshot);
        QFETCH(bool, done);
        QCOMPARE(pc_network::uses24GHz(snapshot, "Home"), done);
    }

    void sentences_data()
    {
        // The outcome is stored as an int and cast back to BandMoveOutcome in sentences().
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("sentence");
        // Starts with a space because it is appended to a finished sentence.
        const QString byHand = " Connect it to Home on 2.4 GHz in the system's WiFi settings, "
                               "then go back and press Next.";
        QTest::newRow("moved") << int(BandMoveOutcome::moved) << ""
                               << "This PC now uses Home on 2.4 GHz.";
        // The reason brings its own full stop, and none is added after it.
        QTest::newRow("refused") << int(BandMoveOutcome::refused) << "Not authorized."
                                 << "The system did not move this PC to 2.4 GHz: Not authorized."
                                        + byHand;
        // With an empty reason the colon goes as well and the sentence closes with a plain full
        // stop.
        QTest::newRow("refused without words")
            << int(BandMoveOutcome::refused) << ""
            << "The system did not move this PC to 2.4 GHz." + byHand;
        // The 20 seconds are part of the expected wording, so a change to that number in the
        // sentence has to be made here too.
        QTest::newRow("not moved in time")
            << int(BandMoveOutcome::notMoved) << ""
            << "The system did not move this PC to 2.4 GHz within 20 seconds." + byHand;
    }

    void sentences()
    {
        QFETCH(int, outcome);
        QFETCH(QString, reason);
        QFETCH(QString, sentence);
        QCOMPARE(bandMoveSentence(BandMoveOutcome(outcome), "Home", reason), sentence);
    }

    void handBackFailure()
    {
        // Here the reason stands in mid-sentence, so its full stop is dropped before the
        // semicolon, unlike in bandMoveSentence.
        QCOMPARE(handBackFailureSentence("Home", "NetworkManager did not answer."),
                 "This PC could not be handed back to its usual access point of Home: "
                 "NetworkManager did not answer; it stays on 2.4 GHz until it reconnects.");
    }
};

// QCoreApplication is enough, since only values and texts are compared.
QTEST_GUILESS_MAIN(TestNetworkActions)
#include "tst_network_actions.moc"
