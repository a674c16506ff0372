// The band move and the join of the controller's network against a mock NetworkManager on a
// private bus (run through run_in_namespace_with_bus.sh): what the connection reading and the
// scan find, the calls and their arguments, the hand-back, and that no saved connection changes
// or stays behind.
#include "native/linux/linux_network_actions.h"
#include "native/linux/linux_network_source.h"

#include "bus_calls.h"
#include "mock_pc_network_process.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QtTest>

#include <algorithm>

using namespace pc_network;
using namespace std::chrono_literals;

namespace {

// Drives LinuxNetworkActions over the bus and checks it from two other sides: the calls that the
// mock recorded, and the state that LinuxNetworkSource then reads. Each test starts its own mock
// from a JSON scenario, acts, and compares the recorded calls, the SSID or frequency now in use,
// and often a full dump of the saved connections taken before and after. The bus is shared by the
// whole process, so initTestCase() must first make sure that it is the private one.
const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString device = QStringLiteral("/org/freedesktop/NetworkManager/Devices/Device0");
const QString savedHome = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
const QString apPath = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/");

// On "Home" at 5180 MHz; two 2.4 GHz access points of it heard, and a stronger neighbour.
QByteArray scenario(const QByteArray& extra = {})
{
    // The extra text lands right after the opening brace of "networkManager", so it must be
    // complete members followed by a comma, such as "lacksAddAndActivate2": true, with the
    // trailing comma. The neighbour is deliberately the strongest at 95: a choice made by strength
    // alone would pick the wrong network.
    return R"({"networkManager": {)" + extra + R"("devices": [{"interface": "lo", "type": "wifi",
        "accessPoint": {"ssid": "Home", "frequency": 5180, "rsnFlags": 392},
        "heard": [{"name": "Two", "ssid": "Home", "frequency": 2437, "strength": 40},
                  {"name": "Three", "ssid": "Home", "frequency": 2462, "strength": 60},
                  {"name": "Neighbour", "ssid": "Neighbour", "frequency": 2412, "strength": 95},
                  {"name": "Controller", "ssid": "ZEL_RM318_Temp", "frequency": 2412,
                   "strength": 55}],
        "connection": {"name": "Home"}}]}})";
}

// Asks the mock's own test interface, org.zel.Test, for one of its records, which arrives as a
// list of strings in the reply's first argument.
QStringList recorded(const QString& method)
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(
        QDBusMessage::createMethodCall(nmService, nmPath, QStringLiteral("org.zel.Test"), method));
    return reply.arguments().value(0).toStringList();
}

// One entry per activation, in call order: the connection, the device and the access point,
// separated by spaces. Joins are kept in a separate record, ZelJoins.
QStringList activations()
{
    return recorded(QStringLiteral("ZelActivations"));
}

// Reads through a new LinuxNetworkSource, so the result is what the app's network reading would
// see and not what the actions object believes. "-" stands for no WiFi or not connected, which
// keeps it apart from an empty SSID.
QByteArray snapshotSsid()
{
    const NetworkSnapshot snapshot = LinuxNetworkSource(QDBusConnection::systemBus(), 1s).read();
    return snapshot.wifi && snapshot.wifi->connected ? snapshot.wifi->ssid : QByteArray("-");
}

// Every saved connection with its settings, to see that none is added, removed or edited.
QString savedConnections()
{
    const auto call = [](const QString& path, const QString& interface, const QString& method) {
        return QDBusConnection::systemBus().call(
            QDBusMessage::createMethodCall(nmService, path, interface, method));
    };
    QStringList described;
    const QDBusMessage list =
        call(nmPath + "/Settings", QStringLiteral("org.freedesktop.NetworkManager.Settings"),
             QStringLiteral("ListConnections"));
    // One block of text per connection, in the order the service lists them. An added or removed
    // connection therefore changes the dump just as an edited setting does.
    for (const QString& path : system_bus::objectPaths(list.arguments().value(0))) {
        const QDBusMessage settings =
            call(path, QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
                 QStringLiteral("GetSettings"));
        // The cast to nested maps relies on the type registered in initTestCase(). QMap iterates
        // in key order, so equal settings always give equal text.
        const auto map = qdbus_cast<QMap<QString, QVariantMap>>(settings.arguments().value(0));
        QStringList groups;
        for (auto group = map.begin(); group != map.end(); ++group) {
            // Each value is written as text and again as the hex of its bytes, so "Home" gives
            // Home486f6d65. The hex keeps bytes visible that do not survive as text, as an SSID
            // may hold.
            for (auto value = group->begin(); value != group->end(); ++value)
                groups << group.key() + "." + value.key() + "=" + value->toString()
                              + QString::fromLatin1(value->toByteArray().toHex());
        }
        described << path + ": " + groups.join(u',');
    }
    return described.join(u'\n');
}

// Returns -1 without a WiFi adapter, a value no expected frequency can equal.
int snapshotFrequency()
{
    const NetworkSnapshot snapshot = LinuxNetworkSource(QDBusConnection::systemBus(), 1s).read();
    return snapshot.wifi ? snapshot.wifi->frequencyMHz : -1;
}

} // namespace

// Qt Test runs the private slots as tests, initTestCase() before the others. The mock is a local
// object in each test, so no test sees connections or records left by another.
class TestLinuxNetworkActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without this address the system bus would be the machine's own, and the tests would move
        // and join its real connections. A failure in initTestCase() keeps the remaining tests
        // from running.
        if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            QFAIL("run this test through run_in_namespace_with_bus.sh");
        QVERIFY(QDBusConnection::systemBus().isConnected());
        // Lets qdbus_cast in savedConnections() unpack the settings, which arrive as a map of
        // maps.
        qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
    }

    void readsTheConnectionAndWhatItHears()
    {
        testing::MockServices mock;
        const QString problem = mock.start(scenario());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const auto wifi = LinuxNetworkActions(QDBusConnection::systemBus()).wifiConnection();
        QVERIFY(wifi);
        QCOMPARE(wifi->device, device);
        QCOMPARE(wifi->connection, savedHome);
        QCOMPARE(wifi->accessPoint, apPath + "AccessPoint0");
        QCOMPARE(wifi->ssid, "Home");
        QCOMPARE(wifi->frequencyMHz, 5180);
        // The scenario lists four access points as heard; the fifth is the one the device is
        // connected to.
        QCOMPARE(wifi->heard.size(), 5u);
        QCOMPARE(wifi->heard.at(2), (HeardAccessPoint{apPath + "Three", "Home", 2462, 60}));
        // Both "Two" at 40 and "Three" at 60 belong to "Home" on 2.4 GHz, so the stronger one
        // wins; "Neighbour" at 95 is another network.
        QCOMPARE(strongest24GHz(*wifi)->id, apPath + "Three");
    }

    // Moved with the connection's own settings object, the device and the access point; handed
    // back with "/"; the saved connections stay exactly as they were.
    void movesAndHandsBack()
    {
        testing::MockServices mock;
        const QString problem = mock.start(scenario());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Taken before any action, as the reference for the comparison at the end. The next check
        // makes sure the dump really holds the saved connection, since two empty dumps would
        // compare equal as well.
        const QString before = savedConnections();
        QVERIFY(before.contains(savedHome));

        LinuxNetworkActions actions(QDBusConnection::systemBus());
        const auto wifi = actions.wifiConnection();
        QVERIFY(wifi);
        const ActionResult moved = actions.moveTo(*wifi, *strongest24GHz(*wifi));
        QVERIFY2(moved.ok(), qPrintable(moved.error));
        // Exactly one activation, and of the saved connection itself: a second entry or another
        // path would mean that the move did more than it was asked to.
        QCOMPARE(activations(), QStringList{savedHome + " " + device + " " + apPath + "Three"});
        QCOMPARE(snapshotFrequency(), 2462);
        QVERIFY(uses24GHz(LinuxNetworkSource(QDBusConnection::systemBus(), 1s).read(), "Home"));

        // Built from the connection as it was read before the move, so it names the device and the
        // saved connection to return to.
        const ActionResult back = actions.handBack(handBackFor(*wifi));
        QVERIFY2(back.ok(), qPrintable(back.error));
        // The record grows over the test, so the move is still its first entry. "/" is D-Bus's way
        // to pass no object: no access point is named, and the choice is left to NetworkManager.
        QCOMPARE(activations(), (QStringList{savedHome + " " + device + " " + apPath + "Three",
                                             savedHome + " " + device + " /"}));
        QCOMPARE(snapshotFrequency(), 5180);
        QCOMPARE(savedConnections(), before);
    }

    // Joined with an open connection that nothing keeps (no security section, not started on its
    // own), left, and handed back: afterwards the saved connections are exactly as before. An
    // older NetworkManager saves the connection, and leaving deletes it.
    void joinsLeavesAndHandsBack_data()
    {
        // Each row runs the whole test once: with AddAndActivateConnection2 on offer, and without
        // it, where the older call has to do.
        QTest::addColumn<bool>("hasAddAndActivate2");
        QTest::newRow("volatile") << true;
        QTest::newRow("before NetworkManager 1.16") << false;
    }

    void joinsLeavesAndHandsBack()
    {
        QFETCH(bool, hasAddAndActivate2);
        testing::MockServices mock;
        const QString problem =
            mock.start(scenario(hasAddAndActivate2 ? "" : R"("lacksAddAndActivate2": true, )"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString before = savedConnections();

        LinuxNetworkActions actions(QDBusConnection::systemBus());
        // Read before the join, because afterwards the device is on the controller's network and
        // the way home could no longer be read from it.
        const auto home = actions.wifiConnection();
        QVERIFY(home);
        const auto scan = actions.scanWifi();
        QVERIFY(scan);
        QCOMPARE(scan->device, device);
        // Picked by SSID from the scan, as the join needs the access point's object path and not
        // just the network's name.
        const auto controller =
            std::find_if(scan->heard.begin(), scan->heard.end(), [](const HeardAccessPoint& heard) {
                return heard.ssid == "ZEL_RM318_Temp";
            });
        QVERIFY(controller != scan->heard.end());
        QCOMPARE(controller->id, apPath + "Controller");

        const JoinResult joined = actions.joinOpen(device, "ZEL_RM318_Temp", *controller);
        QVERIFY2(joined.ok(), qPrintable(joined.error));
        QCOMPARE(joined.join.device, device);
        // A volatile connection vanishes by itself, but one made by the older call is saved, so
        // the join must carry the note that leave() has to delete it.
        QCOMPARE(joined.join.removeWhenDone, !hasAddAndActivate2);
        // The join must have a connection of its own; reusing the home connection here would let
        // leave() act on the user's saved network.
        QVERIFY(!joined.join.connection.isEmpty() && joined.join.connection != savedHome);
        // The complete settings in sorted order, compared as a whole: a security section or any
        // other extra key would fail the test. autoconnect=false keeps the system from joining
        // this network by itself later.
        const QString settings = "802-11-wireless.mode=infrastructure 802-11-wireless.ssid="
                                 "ZEL_RM318_Temp connection.autoconnect=false connection.id="
                                 "ZEL_RM318_Temp connection.type=802-11-wireless";
        // Both calls carry the same settings; only the newer one takes options, and
        // persist=volatile is the one that keeps the connection from being saved.
        QCOMPARE(recorded("ZelJoins"),
                 QStringList{hasAddAndActivate2
                                 ? "AddAndActivateConnection2 " + device + " " + apPath
                                       + "Controller " + settings + " option.persist=volatile"
                                 : "AddAndActivateConnection " + device + " " + apPath
                                       + "Controller " + settings});
        QCOMPARE(snapshotSsid(), "ZEL_RM318_Temp");

        // Leaving comes first, so that the temporary connection is gone before the home connection
        // is activated again.
        const ActionResult left = actions.leave(joined.join);
        QVERIFY2(left.ok(), qPrintable(left.error));
        const ActionResult back = actions.handBack(handBackFor(*home));
        QVERIFY2(back.ok(), qPrintable(back.error));
        // Only the hand-back shows up here, which proves that neither joining nor leaving
        // activated the saved connection along the way.
        QCOMPARE(activations(), QStringList{savedHome + " " + device + " /"});
        QCOMPARE(snapshotSsid(), "Home");
        QCOMPARE(snapshotFrequency(), 5180);
        // In the row with the older call this also proves the deletion, since the joined
        // connection would otherwise show up as an extra block.
        QCOMPARE(savedConnections(), before);
        // Leaving again (the app closing after "Back to my network") is harmless.
        QVERIFY(actions.leave(joined.join).ok());
    }

    // The controller's network went away first: its connection is already inactive.
    void leavesWhatIsAlreadyGone()
    {
        testing::MockServices mock;
        // The older call is used on purpose: it leaves a saved connection behind, so there is
        // still something to delete after the connection has gone inactive.
        const QString problem = mock.start(scenario(R"("lacksAddAndActivate2": true, )"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString before = savedConnections();
        LinuxNetworkActions actions(QDBusConnection::systemBus());
        const JoinResult joined = actions.joinOpen(
            device, "ZEL_RM318_Temp", HeardAccessPoint{apPath + "Controller", {}, 2412, 55});
        QVERIFY2(joined.ok(), qPrintable(joined.error));
        // Sent straight to the service, past the actions object, which therefore still holds a
        // join it takes to be active. NetworkManager's main interface has the same name as its
        // service, hence nmService twice.
        QDBusMessage deactivate = QDBusMessage::createMethodCall(
            nmService, nmPath, nmService, QStringLiteral("DeactivateConnection"));
        deactivate << QVariant::fromValue(QDBusObjectPath(joined.join.active));
        // Checks that the deactivation was accepted; otherwise leave() would meet an active
        // connection and the test would not cover its case.
        QCOMPARE(QDBusConnection::systemBus().call(deactivate).type(), QDBusMessage::ReplyMessage);
        const ActionResult left = actions.leave(joined.join);
        QVERIFY2(left.ok(), qPrintable(left.error));
        // An inactive connection must not end leave() early: the saved copy has to be removed all
        // the same.
        QCOMPARE(savedConnections(), before);
    }

    void refusalIsTheSystemsWords()
    {
        testing::MockServices mock;
        const QString problem = mock.start(
            scenario(R"("activationRefused": "Not authorized to control networking.", )"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        LinuxNetworkActions actions(QDBusConnection::systemBus());
        const auto wifi = actions.wifiConnection();
        QVERIFY(wifi);
        const ActionResult moved = actions.moveTo(*wifi, *strongest24GHz(*wifi));
        // The service's message must arrive unchanged, without a prefix or other wording, since it
        // is the only explanation of the refusal.
        QCOMPARE(moved.error, "Not authorized to control networking.");
        // A refused move leaves the PC where it was, on 5180 MHz.
        QCOMPARE(snapshotFrequency(), 5180);
    }

    void withoutNetworkManager()
    {
        testing::MockServices mock;
        // This scenario has firewalld alone, so the bus works but nobody owns NetworkManager's
        // name.
        const QString problem = mock.start(R"({"firewalld": {}})");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        LinuxNetworkActions actions(QDBusConnection::systemBus(), 500ms, 1s);
        // The readings have no error text to give; an absent value is their whole answer.
        QVERIFY(!actions.wifiConnection());
        WifiConnection wifi;
        wifi.device = device;
        wifi.connection = savedHome;
        QCOMPARE(actions.handBack(handBackFor(wifi)).error, "NetworkManager is not running");
        // The access point is empty here, and the answer is about the request itself, not about
        // the missing service as in the hand-back above.
        QCOMPARE(actions.moveTo(wifi, HeardAccessPoint{}).error, "no connection to activate");
        QVERIFY(!actions.scanWifi());
        QCOMPARE(
            actions.joinOpen(device, "ZEL_RM318_Temp", HeardAccessPoint{apPath + "C", {}, 0, 0})
                .error,
            "NetworkManager is not running");
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included below the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestLinuxNetworkActions)
#include "tst_linux_network_actions.moc"
