// `wifi-enroll provision --use-2.4ghz` against a mock NetworkManager on the private bus of
// two_links_namespaces.sh, with the controller simulator on the WiFi side: the ActivateConnection
// calls and their arguments, the hand-back after an answer and after SIGINT or SIGTERM, the one
// line when nothing can move, and that no saved connection changes.
#include "mock_pc_network_process.h"
#include "ready_process.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

#include <signal.h>

namespace {

// The build must define both macros as string literals: QStringLiteral makes the string at compile
// time, so a missing definition stops the compilation.
const QString toolPath = QStringLiteral(WIFI_ENROLL_TOOL);
const QString simulatorPath = QStringLiteral(CONTROLLER_SIMULATOR);
// Bounds each wait for the tool. It has to stay above the longest --timeout that a test here
// passes (30 s), or the wait would give up before the tool does.
constexpr int processTimeoutMs = 60'000;

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
// An expected activation is three object paths joined by spaces: this connection, the device, and
// the access point or "/".
const QString saved = nmPath + QStringLiteral("/Settings/0");
const QString device = nmPath + QStringLiteral("/Devices/Device0");
const QString accessPoints = nmPath + QStringLiteral("/AccessPoint/");

// wl0 on "garden" at `frequency`, hearing what `heard` lists (JSON), beside an Ethernet en0.
QByteArray scenario(int frequency, const QByteArray& heard, const QByteArray& extra = {})
{
    // `extra` is spliced in right behind the opening brace, before "devices", so text that is not
    // empty must end with a comma, as the "activationRefused" row does.
    return R"({"networkManager": {)" + extra + R"("devices": [
        {"interface": "wl0", "type": "wifi", "state": 100,
         "accessPoint": {"ssid": "garden", "frequency": )"
           + QByteArray::number(frequency) + R"(, "rsnFlags": 392},
         "heard": )"
           + heard + R"(, "connection": {"name": "garden"}},
        {"interface": "en0", "type": "ethernet", "state": 100}]}})";
}

// Two 2.4 GHz access points of "garden", the stronger one "Three", and a stronger neighbour.
const QByteArray bothBands =
    R"([{"name": "Two", "ssid": "garden", "frequency": 2437, "strength": 40},
    {"name": "Three", "ssid": "garden", "frequency": 2462, "strength": 60},
    {"name": "Other", "ssid": "neighbour", "frequency": 2412, "strength": 95}])";

// The ActivateConnection calls that the mock recorded, in order. An error reply becomes a
// one-entry list with the error's name, so that a comparison shows it; the row without
// NetworkManager expects exactly that entry.
QStringList activations()
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        nmService, nmPath, QStringLiteral("org.zel.Test"), QStringLiteral("ZelActivations")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {QStringLiteral("no answer: ") + reply.errorName()};
    return reply.arguments().value(0).toStringList();
}

// Every saved connection and its settings, to see that none is added, removed or edited.
QString savedConnections()
{
    const auto call = [](const QString& path, const QString& interface, const QString& method) {
        return QDBusConnection::systemBus().call(
            QDBusMessage::createMethodCall(nmService, path, interface, method));
    };
    const QDBusMessage list =
        call(nmPath + "/Settings", QStringLiteral("org.freedesktop.NetworkManager.Settings"),
             QStringLiteral("ListConnections"));
    QStringList described;
    // An error reply holds no list of paths, so the cast gives an empty list and the function an
    // empty text. Without NetworkManager the texts before and after are therefore both empty and
    // equal.
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(list.arguments().value(0));
    for (const QDBusObjectPath& path : paths) {
        const QDBusMessage settings =
            call(path.path(), QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
                 QStringLiteral("GetSettings"));
        const auto map = qdbus_cast<QMap<QString, QVariantMap>>(settings.arguments().value(0));
        QStringList values;
        // QMap iterates in key order, so unchanged settings give the same text at each reading.
        for (auto group = map.begin(); group != map.end(); ++group) {
            // Each value is written as text and then as the hex of its bytes, so that a byte array
            // that is not valid text still compares exactly. The string "garden" gives
            // "garden67617264656e".
            for (auto value = group->begin(); value != group->end(); ++value)
                values << group.key() + "." + value.key() + "=" + value->toString()
                              + QString::fromLatin1(value->toByteArray().toHex());
        }
        described << path.path() + ": " + values.join(u',');
    }
    return described.join(u'\n');
}

// The controller simulator on the WiFi side, answering as the controller at 192.168.50.2.
class Simulator : public ReadyProcess
{
public:
    // An empty TWO_LINKS_WIFI would start the simulator in the test's own namespace instead of the
    // WiFi side; initTestCase() rules that out. The caller must check isReady() before it relies
    // on an answer.
    Simulator()
        : ReadyProcess(qEnvironmentVariable("TWO_LINKS_WIFI"), simulatorPath,
                       {"--bssid", "a1:b2:c3:d4:e5:f6", "--ip", "192.168.50.2", "--timeout", "60"})
    {}
};

// The tool in the test's own namespace (the PC's), with the password on standard input.
void startTool(QProcess& tool, const QStringList& extra = {})
{
    // A failed QVERIFY leaves only this helper, not the test that called it. The caller's own
    // checks on the process then fail in turn.
    tool.start(toolPath, QStringList{"provision", "--ssid", "garden", "--use-2.4ghz"} + extra);
    QVERIFY(tool.waitForStarted());
    tool.write("12345678\n");
    // QProcess closes the channel only after the password line has been written; the tool then
    // sees the end of its input.
    tool.closeWriteChannel();
}

// The tool's own lines, without the library's log lines between them.
QString toolLines(const QByteArray& log)
{
    QString lines;
    for (const QString& line : QString::fromUtf8(log).split(u'\n')) {
        // split() took the line break away, so it is put back: the result compares directly with
        // movedLine and handedBackLine, which both end in one.
        if (line.startsWith(QLatin1String("wifi-enroll: ")))
            lines += line + u'\n';
    }
    return lines;
}

// The tests compare these sentences as a whole, so a change to the tool's wording must be made
// here too.
const QString movedLine = QStringLiteral(
    "wifi-enroll: this PC now uses \"garden\" on 2.4 GHz for the setup; it is handed back when "
    "the tool ends\n");
const QString handedBackLine = QStringLiteral(
    "wifi-enroll: this PC is handed back to \"garden\" on the access point the system chooses\n");

} // namespace

// Each test starts its own mock, and its own simulator where a controller has to answer, as local
// variables, so they end with the test even when a check fails early.
class TestBandMove : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void movesProvisionsAndHandsBack();
    void handsBackWhenStopped_data();
    void handsBackWhenStopped();
    void handsBackAfterTheTimeOut();
    void saysWhyNothingMoves_data();
    void saysWhyNothingMoves();
};

void TestBandMove::initTestCase()
{
    // QtDBus takes the system bus from DBUS_SYSTEM_BUS_ADDRESS. Without it the tests would talk to
    // the computer's real system bus. A failure here keeps Qt Test from running the tests below.
    for (const char* variable : {"TWO_LINKS_WIFI", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        if (qEnvironmentVariableIsEmpty(variable))
            QFAIL("run this test through two_links_namespaces.sh");
    }
    // GetSettings answers with a map of groups, each a map of variants (a{sa{sv}}); the type is
    // registered before a test reads one.
    qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
}

void TestBandMove::movesProvisionsAndHandsBack()
{
    pc_network::testing::MockServices mock;
    // From 5180 MHz the tool has to choose "Three": at strength 60 it beats "Two" at 40, while
    // "Other" at 95 belongs to another network.
    const QString problem = mock.start(scenario(5180, bothBands));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString before = savedConnections();
    // Guards the comparison at the end: if the bus gave no answer, two empty texts would be equal
    // and prove nothing.
    QVERIFY(before.contains(saved));
    Simulator simulator;
    QVERIFY(simulator.isReady());

    QProcess tool;
    startTool(tool, {"--timeout", "30"});
    QVERIFY(tool.waitForFinished(processTimeoutMs));
    const QByteArray log = tool.readAllStandardError();
    QVERIFY2(tool.exitCode() == 0, log.constData());
    QCOMPARE(tool.readAllStandardOutput().trimmed(),
             QByteArray("bssid=a1:b2:c3:d4:e5:f6, ip=192.168.50.2"));
    // Moved before the broadcast, handed back once after the answer.
    QVERIFY2(log.indexOf("now uses") < log.indexOf("Provisioning started"), log.constData());
    // The order check above would also pass if "now uses" were missing, as indexOf() then gives
    // -1. This comparison shows that both lines are there, once each and in this order.
    QCOMPARE(toolLines(log), movedLine + handedBackLine);
    // The move names the access point; the hand-back passes "/" instead, with which NetworkManager
    // chooses one itself.
    QCOMPARE(activations(), (QStringList{saved + " " + device + " " + accessPoints + "Three",
                                         saved + " " + device + " /"}));
    QCOMPARE(savedConnections(), before);
}

void TestBandMove::handsBackWhenStopped_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C") << int{SIGINT};
    QTest::newRow("SIGTERM") << int{SIGTERM};
}

// No controller answers: the broadcast runs until the signal, which the hand-back outlives.
void TestBandMove::handsBackWhenStopped()
{
    QFETCH(int, signalNumber);
    pc_network::testing::MockServices mock;
    const QString problem = mock.start(scenario(5745, bothBands));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString before = savedConnections();

    QProcess tool;
    // No --timeout is given and no simulator runs, so the signal is what ends the tool.
    startTool(tool);
    QByteArray log;
    // Each read takes what has arrived out of the pipe, so the log is collected piece by piece.
    // The wait also ends when the tool exits early, which the state check below reports at once
    // instead of after a minute.
    QVERIFY(QTest::qWaitFor(
        [&] {
            log += tool.readAllStandardError();
            return log.contains("Provisioning started") || tool.state() == QProcess::NotRunning;
        },
        processTimeoutMs));
    // Into the broadcast, then stopped.
    QCOMPARE(tool.state(), QProcess::Running);
    QCOMPARE(toolLines(log), movedLine);
    // Only the move has been recorded so far, so the second activation further down must come from
    // the signal.
    QCOMPARE(activations(), QStringList{saved + " " + device + " " + accessPoints + "Three"});
    QCOMPARE(::kill(static_cast<pid_t>(tool.processId()), signalNumber), 0);
    QVERIFY(tool.waitForFinished(processTimeoutMs));
    log += tool.readAllStandardError();
    // QProcess reports a process killed by a signal as CrashExit. NormalExit shows that the tool
    // caught the signal and ended by itself.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    // The shell's convention for a signal: 130 for SIGINT (2), 143 for SIGTERM (15).
    QCOMPARE(tool.exitCode(), 128 + signalNumber);
    QCOMPARE(toolLines(log), movedLine + handedBackLine);
    QCOMPARE(tool.readAllStandardOutput(), QByteArray());
    QCOMPARE(activations(), (QStringList{saved + " " + device + " " + accessPoints + "Three",
                                         saved + " " + device + " /"}));
    QCOMPARE(savedConnections(), before);
}

void TestBandMove::handsBackAfterTheTimeOut()
{
    pc_network::testing::MockServices mock;
    const QString problem = mock.start(scenario(5180, bothBands));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QProcess tool;
    startTool(tool, {"--timeout", "1"});
    QVERIFY(tool.waitForFinished(processTimeoutMs));
    const QByteArray log = tool.readAllStandardError();
    QCOMPARE(tool.exitCode(), 1);
    // The time-out is reported first and the hand-back follows it, so giving up does not skip the
    // hand-back.
    QCOMPARE(toolLines(log),
             movedLine + QStringLiteral("wifi-enroll: no controller answered within 1 s\n")
                 + handedBackLine);
    QCOMPARE(activations(), (QStringList{saved + " " + device + " " + accessPoints + "Three",
                                         saved + " " + device + " /"}));
}

void TestBandMove::saysWhyNothingMoves_data()
{
    // The whole scenario for the mock, not only its NetworkManager part: the last row has none.
    // The values of a row must follow the order of these columns.
    QTest::addColumn<QByteArray>("networkManager");
    QTest::addColumn<QStringList>("options");
    // The activations expected afterwards. A refused request is still recorded, so that row
    // expects one entry although nothing moved.
    QTest::addColumn<QStringList>("activated");
    QTest::addColumn<QString>("line");

    // 2437 MHz is already in the band, so the tool stays where it is, even with the stronger
    // "Three" in range.
    QTest::newRow("already on 2.4 GHz")
        << scenario(2437, bothBands) << QStringList() << QStringList()
        << QStringLiteral("wifi-enroll: --use-2.4ghz: this PC already uses \"garden\" on 2.4 GHz; "
                          "sending on the current band\n");
    // Only another network is heard on 2.4 GHz: never moved there.
    QTest::newRow("no 2.4 GHz access point of its network")
        << scenario(
               5180,
               R"([{"name": "Other", "ssid": "neighbour", "frequency": 2412, "strength": 95}])")
        << QStringList() << QStringList()
        << QStringLiteral("wifi-enroll: --use-2.4ghz: no 2.4 GHz access point of \"garden\" is in "
                          "range; sending on the current band\n");
    // Refused: nothing moved, so nothing is handed back.
    QTest::newRow("the system refuses")
        << scenario(5180, bothBands, R"("activationRefused": "Not authorized.", )") << QStringList()
        << QStringList{saved + " " + device + " " + accessPoints + "Three"}
        << QStringLiteral("wifi-enroll: the system did not move this PC to 2.4 GHz: Not "
                          "authorized; sending on the current band\n");
    // No NetworkManager on the bus: the adapter named by hand, nothing to ask.
    QTest::newRow("no NetworkManager")
        << QByteArray(R"({"firewalld": {}})") << QStringList{"--interface", "wl0"}
        << QStringList{"no answer: org.freedesktop.DBus.Error.ServiceUnknown"}
        << QStringLiteral("wifi-enroll: --use-2.4ghz: the system names no WiFi connection; "
                          "sending on the current band\n");
}

// One line, then the setup goes ahead on the current band.
void TestBandMove::saysWhyNothingMoves()
{
    QFETCH(QByteArray, networkManager);
    QFETCH(QStringList, options);
    QFETCH(QStringList, activated);
    QFETCH(QString, line);
    pc_network::testing::MockServices mock;
    const QString problem = mock.start(networkManager);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString before = savedConnections();
    Simulator simulator;
    QVERIFY(simulator.isReady());

    QProcess tool;
    startTool(tool, QStringList{"--timeout", "30"} + options);
    QVERIFY(tool.waitForFinished(processTimeoutMs));
    const QByteArray log = tool.readAllStandardError();
    // Failing to move is not an error of the command: in each row the setup must still succeed and
    // print the controller.
    QVERIFY2(tool.exitCode() == 0, log.constData());
    QCOMPARE(tool.readAllStandardOutput().trimmed(),
             QByteArray("bssid=a1:b2:c3:d4:e5:f6, ip=192.168.50.2"));
    // Equality, not a search: a hand-back line after a move that never happened would fail here.
    QCOMPARE(toolLines(log), line);
    QCOMPARE(activations(), activated);
    QCOMPARE(savedConnections(), before);
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the moc code, because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBandMove)
#include "tst_band_move.moc"
