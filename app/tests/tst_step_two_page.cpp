// The network list: scan, de-duplication, order, and the password dialog of a row.
#include "fake_network_actions.h"
#include "fake_wifi_scan_desktop_platform.h"
#include "fakes/app_test_fixture.h"
#include "fakes/diagnostics_capture.h"
#include "fakes/guided_setup.h"
#include "views/step_two_page.h"

#include <QtTest>

#include <exception>
#include <optional>

// Drives the network list and the password dialog of a row through their state objects, with fakes
// in place of the radio, the PC's network and the password store. A test installs its fakes first,
// because constructing the page state starts the scan; answers then arrive through the event loop,
// so results are awaited with the QTRY macros. The scan answer becomes the sorted rows, a row's
// tile collects name and password, and submit() either refuses in the dialog or hands a request to
// the provisioning fake. The scanner instance and the services are shared by the whole process, so
// what one test sets must be reset before the next.
Q_DECLARE_METATYPE(std::exception_ptr)

using namespace zel;
using wifi_scan_desktop::FakeWifiScanDesktopPlatform;
using wifi_scan_desktop::WifiScanDesktopPlatform;

namespace {

// Both values go into the JSON text unescaped, so a quote or backslash in a test name would break
// the answer. The quality is written as a JSON string, not as a number.
QString network(const QString& ssid, const QString& quality)
{
    return QStringLiteral("{\"SSID\":\"%1\",\"SignalQuality\":\"%2\"}").arg(ssid, quality);
}

} // namespace

// The capture is optional so that it can be built anew around each test function and data row,
// which a plain member would not allow.
class TestStepTwoPage : public QObject
{
    Q_OBJECT

    std::optional<testing::DiagnosticsCapture> m_diagnostics;

private slots:
    // Runs before each data row as well, so the console starts empty and a test can compare the
    // complete list of printed lines. It has to precede the page state, whose scan may print.
    void init() { m_diagnostics.emplace(); }

    // Qt Test calls this also when a check has failed and left the test early, so a scanner with
    // its canned answer does not leak into the next test.
    void cleanup()
    {
        m_diagnostics.reset();
        WifiScanDesktopPlatform::setInstance(nullptr);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("failed");

        // The second A (95) is dropped before sorting, so A ranks with its first quality, 40: B
        // 90, C 70, A 40. Had the stronger repeat been kept, A would stand first.
        QTest::newRow("first of each name, strongest first")
            << "[" + network("A", "40") + "," + network("B", "90") + "," + network("A", "95") + ","
                   + network("C", "70") + "]"
            << QStringList{"B", "C", "A"} << false;
        QTest::newRow("empty answer") << "[]" << QStringList{} << false;
        // Names differing in case are two networks; Home comes first because 20 is stronger than
        // 10, not because of the alphabet.
        QTest::newRow("letter case counts")
            << "[" + network("home", "10") + "," + network("Home", "20") + "]"
            << QStringList{"Home", "home"} << false;
        // An empty name takes part in the de-duplication like any other name, so two hidden
        // networks end up as one entry.
        QTest::newRow("one empty name, its repeat dropped")
            << "[" + network("", "10") + "," + network("", "90") + "]" << QStringList{""} << false;
        // A list of one needs no ordering, so the missing quality does no harm here; in the next
        // row, with two networks, it fails the scan.
        QTest::newRow("a single network without quality")
            << "[{\"SSID\":\"lonely\"}]" << QStringList{"lonely"} << false;
        QTest::newRow("one quality missing among two")
            << "[{\"SSID\":\"a\"}," + network("b", "5") + "]" << QStringList{} << true;
        // One bad entry fails the answer as a whole: the valid network "a" is not listed either.
        QTest::newRow("a network without SSID")
            << "[" + network("a", "5") + ",{\"SignalQuality\":\"7\"}]" << QStringList{} << true;
        QTest::newRow("not an array") << "{}" << QStringList{} << true;
    }

    void rows()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, rows);
        QFETCH(bool, failed);
        auto scanner = FakeWifiScanDesktopPlatform::answering(answer);
        WifiScanDesktopPlatform::setInstance(scanner);
        // The list also reads this PC's network; nothing of it is known here.
        services::setNetworkSource(std::make_shared<testing::FakeNetworkSource>());
        // A failed check returns from the function at once, so the reset has to hang on the scope
        // rather than stand as the last statement.
        const auto forget = qScopeGuard([] { services::setNetworkSource(nullptr); });

        StepTwoPageState state;
        if (failed) {
            // Wait for the printed line, not for the rows: the list is empty before the failure as
            // well as after it, so comparing the rows would prove nothing about the scan having
            // ended.
            QTRY_COMPARE(m_diagnostics->console.size(), 1);
            QVERIFY2(m_diagnostics->console.first().startsWith("Error fetching networks: "),
                     qPrintable(m_diagnostics->console.first()));
        } else {
            QTRY_COMPARE(state.ssids(), rows);
            // Give a line that is still queued the chance to be printed before checking that there
            // is none.
            QCoreApplication::processEvents();
            QCOMPARE(m_diagnostics->console, QStringList{});
        }
        QCOMPARE(state.ssids(), rows);
        QCOMPARE(scanner->callCount(), 1);
    }

    void keptNetworkKeepsItsOwnQuality()
    {
        WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answering(
            "[" + network("A", "40") + "," + network("B", "90") + "," + network("A", "95") + "]"));
        StepTwoPageState state;
        QTRY_COMPARE(state.networks().size(), 2);
        // B (90) sorts to index 0 and A to index 1. A must show the 40 it was ranked by; 95 here
        // would mean that the dropped repeat had overwritten the kept entry.
        QCOMPARE(state.networks().at(1).signalQuality, std::optional<std::int64_t>(40));
    }

    // An answer without a value counts as a failure, not as an empty list. The line carries two
    // prefixes, the page's own and the "Exception: " of the error raised for it.
    void noValueAnswerIsPrinted()
    {
        WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answeringNoValue());
        StepTwoPageState state;
        QTRY_COMPARE(m_diagnostics->console,
                     QStringList{"Error fetching networks: Exception: Unknown error occurred"});
        QVERIFY(state.ssids().isEmpty());
    }

    void resultAfterLeavingIsDropped()
    {
        // The fake holds its answer back, so the state can be deleted while the scan is still
        // under way and the answer given afterwards.
        auto scanner = FakeWifiScanDesktopPlatform::never();
        WifiScanDesktopPlatform::setInstance(scanner);
        auto* state = new StepTwoPageState;
        delete state;
        scanner->answerPending(QString("[" + network("A", "1") + "]"));
        // Runs the event loop so that the late answer is really delivered; a callback that still
        // used the deleted state would show up here.
        QTest::qWait(20);
        QCOMPARE(m_diagnostics->console, QStringList{});
    }

    // The counterpart of the dropped result: printing a failure must not depend on the page state
    // being alive. The line takes the exception's own text, with no "Exception: " before it.
    void failureAfterLeavingIsStillPrinted()
    {
        auto scanner = FakeWifiScanDesktopPlatform::never();
        WifiScanDesktopPlatform::setInstance(scanner);
        auto* state = new StepTwoPageState;
        delete state;
        scanner->failPending(std::make_exception_ptr(std::runtime_error("radio off")));
        QTRY_COMPARE(m_diagnostics->console, QStringList{"Error fetching networks: radio off"});
    }

    // What a row shows beside the name, from what the scan said of the network.
    void rowLooks_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("security");
        // The rows sit on both sides of each limit: 75 gives 4 bars and 74 gives 3, 50 gives 3 and
        // 49 gives 2, 25 gives 2 and 24 gives 1.
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("description");
        QTest::newRow("secured, 100")
            << R"("SecurityEnabled":"Yes","AuthAlgorithm":"RSNA-PSK","SignalQuality":"100")"
            << "secured" << 4 << "Secured network, Excellent signal";
        QTest::newRow("secured, 75") << R"("SecurityEnabled":"Yes","SignalQuality":"75")"
                                     << "secured" << 4 << "Secured network, Excellent signal";
        QTest::newRow("open, 74")
            << R"("SecurityEnabled":"No","AuthAlgorithm":"802.11-Open","SignalQuality":"74")"
            << "open" << 3 << "Open network, Good signal";
        QTest::newRow("50") << R"("SignalQuality":"50")"
                            << "" << 3 << "Good signal";
        QTest::newRow("49") << R"("SignalQuality":"49")"
                            << "" << 2 << "Fair signal";
        QTest::newRow("25") << R"("SignalQuality":"25")"
                            << "" << 2 << "Fair signal";
        QTest::newRow("24") << R"("SignalQuality":"24")"
                            << "" << 1 << "Weak signal";
        // A quality of 0 still earns one bar, because the network was heard. Zero bars are kept
        // for a network whose quality is missing, as in the next row.
        QTest::newRow("0 still heard") << R"("SignalQuality":"0")"
                                       << "" << 1 << "Weak signal";
        // "No" without an algorithm is not enough to call a network open, while "Yes" alone was
        // enough for secured above. With the quality missing too, the description stays empty.
        QTest::newRow("security not told, no quality") << R"("SecurityEnabled":"No")"
                                                       << "" << 0 << "";
    }

    void rowLooks()
    {
        QFETCH(QString, element);
        QFETCH(QString, security);
        QFETCH(int, bars);
        QFETCH(QString, description);
        // The fixed part ends with a comma, so element must hold at least one member and must not
        // start with a comma itself.
        WifiScanDesktopPlatform::setInstance(
            FakeWifiScanDesktopPlatform::answering(R"([{"SSID":"x",)" + element + "}]"));
        StepTwoPageState state;
        QTRY_VERIFY(!state.scanning());
        // The scanned network and the closing row for another network, which is why one network
        // gives two rows.
        QCOMPARE(state.rows().size(), 2);
        const QVariantMap row = state.rows().first().toMap();
        QCOMPARE(row.value("kind").toString(), "network");
        QCOMPARE(row.value("name").toString(), "x");
        QCOMPARE(row.value("security").toString(), security);
        QCOMPARE(row.value("bars").toInt(), bars);
        QCOMPARE(row.value("description").toString(), description);
        // The texts and the symbols have to agree: a row has a security text exactly when it has a
        // security kind, and a signal text exactly when it has bars.
        QCOMPARE(row.value("securityText").toString().isEmpty(), security.isEmpty());
        QCOMPARE(row.value("signalText").toString().isEmpty(), bars == 0);
    }

    // Busy until the scan ends; then the rows, "Other network…" last, also after a failure,
    // which the screen says in the failure's own words while the console line stays as it was.
    void scanStates_data()
    {
        // Usable as a column type through the metatype declaration at the top. A null pointer
        // means that the scan succeeds and the answer column is delivered instead.
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("console");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("names");
        // Starts with the full stop, so a reason is expected without its own. "Scan again in a
        // moment." loses its stop on the screen, and the sentence does not end in two.
        const QString go = ". Go back and press Next to try again.";
        const QString prefix = "The WiFi networks could not be listed: ";
        const QString other = QString::fromUtf8("Other network\u2026");
        QTest::newRow("listed") << std::exception_ptr() << "[" + network("home", "50") + "]"
                                << ""
                                << "" << QStringList{"home", other};
        QTest::newRow("nothing in range") << std::exception_ptr() << "[]"
                                          << ""
                                          << "" << QStringList{other};
        // The empty name, which ssids() reports as it is, gets a readable label in the drawn rows.
        // It still sorts by quality, 50 before 40.
        QTest::newRow("hidden network")
            << std::exception_ptr() << "[" + network("", "50") + "," + network("home", "40") + "]"
            << ""
            << "" << QStringList{"Hidden network", "home", other};
        // The console text ending in ": " asks the test to compare just the start of the line, so
        // the rest of it is left open here.
        QTest::newRow("NetworkManager's own sentence")
            << std::make_exception_ptr(wifi_scan_desktop::ChannelException(
                   "error", "NetworkManager did not answer. Scan again in a moment."))
            << ""
            << "Error fetching networks: "
            << prefix + "NetworkManager did not answer. Scan again in a moment" + go
            << QStringList{other};
        QTest::newRow("plain error")
            << std::make_exception_ptr(std::runtime_error("radio off")) << ""
            << "Error fetching networks: radio off" << prefix + "radio off" + go
            << QStringList{other};
        QTest::newRow("no SSID in the answer")
            << std::exception_ptr() << "[{\"SignalQuality\":\"7\"}]"
            << "Error fetching networks: A network without SSID was found"
            << prefix + "A network without SSID was found" + go << QStringList{other};
        // The newline reaches the console as the four characters \x0A, so outside text cannot
        // start a line of its own there. scanFailure() keeps the raw newline; the display form is
        // checked separately for having none.
        QTest::newRow("outside text in the reason")
            << std::make_exception_ptr(std::runtime_error("bad\nline")) << ""
            << "Error fetching networks: bad\\x0A"
               "line"
            << prefix + "bad\nline" + go << QStringList{other};
    }

    void scanStates()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, answer);
        QFETCH(QString, console);
        QFETCH(QString, screen);
        QFETCH(QStringList, names);
        // A scan that stays pending makes the busy state observable; with a ready answer the
        // checks below would depend on timing.
        auto scanner = FakeWifiScanDesktopPlatform::never();
        WifiScanDesktopPlatform::setInstance(scanner);
        StepTwoPageState state;
        QSignalSpy changes(&state, &StepTwoPageState::scanStateChanged);
        QVERIFY(state.scanning());
        QVERIFY(state.rows().isEmpty());
        QCOMPARE(state.scanFailure(), "");
        if (failure)
            scanner->failPending(failure);
        else
            scanner->answerPending(answer);
        QTRY_VERIFY(!state.scanning());
        // The spy was attached after construction, so it counts just the end of the scan. One
        // signal must cover rows, failure text and busy flag together.
        QCOMPARE(changes.size(), 1);
        QStringList drawn;
        for (const QVariant& row : state.rows())
            drawn << row.toMap().value("name").toString();
        QCOMPARE(drawn, names);
        QCOMPARE(state.rows().last().toMap().value("kind").toString(), "other");
        QCOMPARE(state.scanFailure(), screen);
        if (!screen.isEmpty())
            QVERIFY(!state.scanFailureDisplay().contains('\n'));
        QCoreApplication::processEvents();
        // Three ways to compare: empty means nothing printed, a trailing ": " means a prefix,
        // anything else is the complete line. value(0) yields an empty string on an empty list, so
        // a missing line fails the check instead of asserting.
        if (console.isEmpty())
            QCOMPARE(m_diagnostics->console, QStringList{});
        else if (console.endsWith(": "))
            QVERIFY(m_diagnostics->console.value(0).startsWith(console));
        else
            QCOMPARE(m_diagnostics->console, QStringList{console});
        // No second scan by itself.
        QTest::qWait(20);
        QCOMPARE(scanner->callCount(), 1);
    }

    // "Other network…" and hidden rows ask for the name: the same checks and refusals as a
    // listed network, and an empty name is refused before anything is sent.
    void namedByHand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty name") << ""
                                    << "12345678"
                                    << "Enter the network's name.";
        // The limit of 32 is inclusive: 32 bytes pass and 33 in the next row are refused.
        QTest::newRow("32 bytes") << QString(32, 'h') << "12345678"
                                  << "";
        QTest::newRow("33 bytes") << QString(33, 'h') << "12345678"
                                  << "SSID length is greater than 32";
        // The character U+00E4 takes two bytes in UTF-8, so 16 of them and the x make 16 * 2 + 1 =
        // 33 bytes. A check that counted characters would see 17 and let the name through.
        QTest::newRow("33 bytes in 17 characters") << QString(16, QChar(0xe4)) + "x"
                                                   << "12345678"
                                                   << "SSID length is greater than 32";
        // Spaces are legal in an SSID, so trimming the typed name would address a different
        // network.
        QTest::newRow("spaces kept") << " cellar "
                                     << "12345678"
                                     << "";
        QTest::newRow("short password") << "cellar"
                                        << "1234567"
                                        << "Minimum length of password is 8";
    }

    void namedByHand()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        // Makes the dialog ask for the name as well, which its title reflects. It is set before
        // the dialog opens.
        setup.tile.setAsksName(true);
        setup.tile.openPasswordDialog();
        QCOMPARE(setup.tile.passwordDialogTitle(), "Enter the network's name and password");
        setup.tile.setSsid(name);
        setup.tile.setPassword(password);
        setup.tile.submit();
        QCOMPARE(setup.tile.refusal(), refusal);
        if (refusal.isEmpty()) {
            QVERIFY(!setup.tile.passwordDialogOpen());
            QTRY_COMPARE(fixture.provisioning->requests.size(), 1);
            const auto& sent = fixture.provisioning->requests.first().ssid();
            // Compared as bytes, since the request carries the name as UTF-8 bytes rather than as
            // text; this also shows that the spaces were kept.
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size())),
                     name.toUtf8());
            QCOMPARE(m_diagnostics->console, QStringList{name});
            return;
        }
        QVERIFY(setup.tile.passwordDialogOpen());
        // Time for a wrongly sent request to arrive; without the wait the list would be empty
        // simply because nothing had run yet.
        QTest::qWait(20);
        QVERIFY(fixture.provisioning->requests.isEmpty());
        // A new name is a new question: the refusal goes.
        setup.tile.setSsid(name + "y");
        QCOMPARE(setup.tile.refusal(), "");
    }

    // The name field starts with the network this PC is on when the scan does not list it, once;
    // what the user types then stays with the row.
    void otherNetworkStartsWithTheUnlistedNetwork_data()
    {
        QTest::addColumn<QString>("answer");
        // Bytes rather than text, because an SSID need not be valid UTF-8.
        QTest::addColumn<QByteArray>("connected");
        QTest::addColumn<QString>("prefilled");
        QTest::newRow("hidden network of this PC")
            << "[" + network("home", "50") + "]" << QByteArray("cellar") << "cellar";
        QTest::newRow("listed: no prefill")
            << "[" + network("cellar", "50") + "]" << QByteArray("cellar") << "";
        QTest::newRow("not connected") << "[]" << QByteArray() << "";
        // The byte 0xff cannot occur in UTF-8, so this name has no faithful text to put in the
        // field. The literal is split because the "a" would otherwise be read as a further digit
        // of the hex escape.
        QTest::newRow("not UTF-8: no prefill") << "[]"
                                               << QByteArray("cell\xff"
                                                             "ar")
                                               << "";
        // A failed scan lists nothing, so the PC's own network counts as unlisted and is filled
        // in.
        QTest::newRow("failed scan") << "not json" << QByteArray("cellar") << "cellar";
    }

    void otherNetworkStartsWithTheUnlistedNetwork()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, connected);
        QFETCH(QString, prefilled);
        testing::AppTestFixture fixture;
        pc_network::NetworkSnapshot snapshot;
        snapshot.read = true;
        // An empty name leaves the snapshot without a WiFi link, which stands for a PC that is not
        // connected.
        if (!connected.isEmpty()) {
            snapshot.wifi = pc_network::WifiLink{
                pc_network::Adapter{QStringLiteral("wlan0"), QStringLiteral("wlan0"), 3, {}}, true,
                connected, 2437, false};
        }
        fixture.networkSource->set(snapshot);
        fixture.setScanAnswer(answer);
        testing::GuidedSetup setup;
        // Whether the PC's network is listed is known once the scan has ended, so the dialog must
        // not be opened before.
        QTRY_VERIFY(!setup.page.scanning());
        setup.tile.setAsksName(true);
        setup.tile.openPasswordDialog();
        QCOMPARE(setup.tile.ssid(), prefilled);
        setup.tile.setSsid("typed");
        setup.tile.closePasswordDialog();
        setup.tile.openPasswordDialog();
        // Prefilling on each opening would replace the typed name with "cellar" here.
        QCOMPARE(setup.tile.ssid(), "typed");
    }

    // A saved password belongs to the name it was asked for.
    void savedPasswordFollowsTheTypedName()
    {
        testing::AppTestFixture fixture;
        fixture.savedPasswords->set("cellar", "cellar-secret");
        AccessPointTileState tile;
        tile.setAsksName(true);
        tile.openPasswordDialog();
        // The name is still empty, so there is nothing to look up; the wait would let a mistaken
        // question show itself.
        QTest::qWait(20);
        QVERIFY(fixture.savedPasswords->asked().isEmpty());
        tile.closePasswordDialog();
        tile.setSsid("cellar");
        tile.openPasswordDialog();
        QTRY_VERIFY(tile.savedPasswordKnown());
        tile.setSsid("cellar2");
        // Changing the name must drop the known password at once. Otherwise the password of
        // "cellar" could be filled in and sent for "cellar2"; useSavedPassword() therefore leaves
        // the field empty.
        QVERIFY(!tile.savedPasswordKnown());
        tile.useSavedPassword();
        QCOMPARE(tile.password(), "");
    }

    // On 5 GHz with a 2.4 GHz access point of the same network: the notice offers the move,
    // says where it got, and the PC is handed back when the setup ends, and when the list goes.
    void bandMoveForTheSetup()
    {
        testing::AppTestFixture fixture;
        auto actions = std::make_shared<pc_network::testing::FakeNetworkActions>();
        actions->connection = pc_network::testing::homeOnFiveGHz();
        const auto source = fixture.networkSource;
        fixture.networkSource->set(pc_network::testing::snapshotOnHome(5180));
        // The fake move changes what the network source reports, to the frequency of the access
        // point the page chose. The page can thus learn of its success from the source, as it
        // learned of the 5 GHz link.
        actions->onMove = [source](const pc_network::HeardAccessPoint& accessPoint) {
            source->set(pc_network::testing::snapshotOnHome(accessPoint.frequencyMHz));
        };
        services::setNetworkActions(actions);

        // Held by pointer so that the test can end the setup by reset() further down. The page
        // reference below dangles from then on and must not be used after it.
        auto setup = std::make_unique<testing::GuidedSetup>();
        StepTwoPageState& page = setup->page;
        QTRY_VERIFY(page.bandMoveOffered());
        QVERIFY(page.noticeText().contains("5 GHz"));
        page.useTwoPointFourGHz();
        // The move is reported as under way as soon as it is asked for, and the offer goes in the
        // same step, so it cannot be started twice.
        QVERIFY(page.bandMoveWorking());
        QVERIFY(!page.bandMoveOffered());
        QTRY_VERIFY(!page.bandMoveWorking());
        QVERIFY2(page.noticeText().contains("This PC now uses Home on 2.4 GHz."),
                 qPrintable(page.noticeText()));
        QVERIFY(!page.noticeText().contains("5 GHz"));
        // The connection is read before the move, and the exact list shows that nothing else was
        // asked of the system.
        QCOMPARE(actions->calls(), (QStringList{"read", "move conn0 dev0 two"}));

        // The broadcast runs on 2.4 GHz; Stop ends the setup and hands back.
        setup->submit("Home", "12345678");
        QTRY_VERIFY(setup->flow().waitingDialogOpen());
        QTest::qWait(20);
        // Still the read and the move: submitting must not hand the PC back while the broadcast
        // needs 2.4 GHz.
        QCOMPARE(actions->calls().size(), 2);
        // Handed back, the system puts the PC on 5 GHz again, as NetworkManager may.
        source->set(pc_network::testing::snapshotOnHome(5180));
        setup->flow().stopProvisioning();
        // Counts one kind of call, so the checks below do not depend on what other calls, such as
        // further reads, come between.
        const auto count = [&actions](const QString& call) {
            return int(actions->calls().count(call));
        };
        QTRY_COMPARE(count("hand back conn0 dev0"), 1);

        // Offered again once the PC is seen on 5 GHz; moved again, then the list is left:
        // handed back once more, and only once.
        QTRY_VERIFY(page.bandMoveOffered());
        page.useTwoPointFourGHz();
        QTRY_COMPARE(count("move conn0 dev0 two"), 2);
        QTRY_VERIFY(!page.bandMoveWorking());
        setup.reset();
        QTRY_COMPARE(count("hand back conn0 dev0"), 2);
        // Long enough for a surplus hand-back to appear, after which the count must still be 2:
        // one for the stop and one for leaving the list.
        QTest::qWait(50);
        QCOMPARE(count("hand back conn0 dev0"), 2);
    }

    void passwordStaysWithTheRow()
    {
        AccessPointTileState tile;
        tile.setSsid("garden");
        tile.openPasswordDialog();
        QVERIFY(tile.passwordDialogOpen());
        tile.setPassword("half typed");
        tile.closePasswordDialog();
        QVERIFY(!tile.passwordDialogOpen());
        tile.openPasswordDialog();
        QCOMPARE(tile.password(), "half typed");
        // Opening, typing and closing do not select a network; the name is taken over on submit.
        QCOMPARE(tile.selectedSsid(), "");
    }

    // "Submit" checks the request as the provisioning library does: a refusal keeps the dialog
    // open and says why in it, and the console line stays as it always was.
    void submitChecksTheRequest_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty password") << "garden"
                                        << ""
                                        << "Minimum length of password is 8";
        QTest::newRow("7 bytes") << "garden"
                                 << "1234567"
                                 << "Minimum length of password is 8";
        QTest::newRow("8 bytes") << "garden"
                                 << "12345678"
                                 << "";
        // Four characters of two UTF-8 bytes each make 8 bytes, which meets the minimum. The
        // password is measured in bytes, like the name.
        QTest::newRow("8 bytes in 4 characters") << "garden"
                                                 << "\u00e4\u00f6\u00fc\u00df"
                                                 << "";
        QTest::newRow("64 bytes") << "garden" << QString(64, 'p') << "";
        // One byte over: 64 is the longest password accepted, as the row above shows.
        QTest::newRow("65 bytes") << "garden" << QString(65, 'p')
                                  << "Password length is greater than 64";
        QTest::newRow("33-byte SSID") << QString(33, 's') << "12345678"
                                      << "SSID length is greater than 32";
    }

    void submitChecksTheRequest()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        testing::AppTestFixture fixture;
        testing::GuidedSetup setup;
        setup.submit(ssid, password);
        QCOMPARE(setup.tile.selectedSsid(), ssid);
        // Accepted or refused, the console shows the name and nothing more. The reason for a
        // refusal goes to the dialog and, with its prefix, to the unhandled errors checked below.
        QCOMPARE(m_diagnostics->console, QStringList{ssid});
        QCOMPARE(setup.tile.refusal(), refusal);
        QCOMPARE(setup.tile.password(), password);
        if (refusal.isEmpty()) {
            QVERIFY(!setup.tile.passwordDialogOpen());
            QVERIFY(setup.flow().waitingDialogOpen());
            QTRY_COMPARE(fixture.provisioning->requests.size(), 1);
            QVERIFY(fixture.unhandled.isEmpty());
            return;
        }
        QVERIFY(setup.tile.passwordDialogOpen());
        QVERIFY(!setup.flow().waitingDialogOpen());
        QCOMPARE(fixture.unhandled, QStringList{"Unhandled error: " + refusal});
        QTest::qWait(20);
        QVERIFY(fixture.provisioning->requests.isEmpty());

        // The refusal speaks of the text as it was: typing, or closing the dialog, clears it.
        setup.tile.setPassword(password + "x");
        QCOMPARE(setup.tile.refusal(), "");
        // Submits the changed text so that closing has something to clear. The 7-byte password has
        // become 8 bytes and is accepted now, while the other rows are refused again; the refusal
        // must be empty either way.
        setup.tile.submit();
        setup.tile.closePasswordDialog();
        QCOMPARE(setup.tile.refusal(), "");
    }

    void openNetworkIsNamedInTheDialog()
    {
        testing::AppTestFixture fixture;
        fixture.setScanAnswer(
            "[{\"SSID\":\"Cafe\",\"SignalQuality\":\"50\",\"SecurityEnabled\":\"No\","
            "\"AuthAlgorithm\":\"802.11-Open\"},"
            "{\"SSID\":\"Home\",\"SignalQuality\":\"40\",\"SecurityEnabled\":\"Yes\","
            "\"AuthAlgorithm\":\"RSNA-PSK\"},"
            "{\"SSID\":\"Unknown\",\"SignalQuality\":\"30\"}]");
        testing::GuidedSetup setup;
        // The note depends on what the scan said of the network, so the list has to be there
        // before the names are set.
        QTRY_COMPARE(setup.page.ssids().size(), 3);
        const QString note =
            "The controller joins only networks with a password (8 to 64 characters).";
        // The first pair is spelled out because the element type of the list is deduced from it.
        // "Unknown" carries no security details, and a network not known to be open gets no note.
        for (const auto& [ssid, expected] :
             {std::pair<QString, QString>{"Cafe", note}, {"Home", ""}, {"Unknown", ""}}) {
            setup.tile.setSsid(ssid);
            QCOMPARE(setup.tile.openNetworkNote(), expected);
        }
    }

    void showAndHide()
    {
        AccessPointTileState tile;
        tile.setSsid("garden");
        tile.openPasswordDialog();
        QVERIFY(!tile.passwordShown());
        // The name says what a press will do, not the present state: "Show password" while it is
        // hidden.
        QCOMPARE(tile.showHideName(), "Show password");
        tile.togglePasswordShown();
        QVERIFY(tile.passwordShown());
        QCOMPARE(tile.showHideName(), "Hide password");
        tile.closePasswordDialog();
        tile.openPasswordDialog();
        // Showing lasts for one opening of the dialog, so a password left in the row does not
        // reappear in clear text.
        QVERIFY(!tile.passwordShown());
        QCOMPARE(tile.showHideName(), "Show password");
    }

    // Asked when the dialog opens, for its own network only; forgotten when it closes.
    void savedPassword()
    {
        testing::AppTestFixture fixture;
        fixture.savedPasswords->set("garden", "saved-secret");
        fixture.savedPasswords->set("other", "other-secret");
        AccessPointTileState tile;
        tile.setSsid("garden");
        QVERIFY(!tile.savedPasswordKnown());
        QTest::qWait(20);
        QVERIFY(fixture.savedPasswords->asked().isEmpty());

        tile.openPasswordDialog();
        QTRY_VERIFY(tile.savedPasswordKnown());
        // Exactly one question, for this row's name; the password stored for "other" is not asked
        // for.
        QCOMPARE(fixture.savedPasswords->asked(), QList<QByteArray>{"garden"});
        // A known password is offered, not filled in: the field stays empty until
        // useSavedPassword() is called.
        QCOMPARE(tile.password(), "");
        QCOMPARE(tile.typoWarning(), "");

        // Differs from the saved one just in the case of its last letter, which is enough for the
        // warning.
        tile.setPassword("saved-secreT");
        QCOMPARE(tile.typoWarning(), "This is not the password this PC uses for garden.");
        // The display form wraps the name in the Unicode isolates U+2068 and U+2069, so a
        // right-to-left name cannot reorder the sentence around it.
        QCOMPARE(tile.typoWarningDisplay(),
                 "This is not the password this PC uses for \u2068garden\u2069.");
        tile.setPassword("saved-secret");
        QCOMPARE(tile.typoWarning(), "");
        tile.setPassword("");
        QCOMPARE(tile.typoWarning(), "");

        tile.useSavedPassword();
        QCOMPARE(tile.password(), "saved-secret");
        QVERIFY(!tile.passwordShown());
        QCOMPARE(tile.typoWarning(), "");

        tile.setPassword("typed");
        tile.closePasswordDialog();
        QVERIFY(!tile.savedPasswordKnown());
        QCOMPARE(tile.typoWarning(), "");
        // Nothing of it is left to fill in once the dialog has closed.
        tile.useSavedPassword();
        // Closing forgot the saved password but kept the typed text, so the call changes nothing.
        QCOMPARE(tile.password(), "typed");
    }

    void noSavedPasswordNoButton()
    {
        testing::AppTestFixture fixture;
        fixture.savedPasswords->set("other", "other-secret");
        AccessPointTileState tile;
        tile.setSsid("garden");
        tile.openPasswordDialog();
        QTRY_COMPARE(fixture.savedPasswords->asked().size(), 1);
        // The question has been asked by now; this leaves time for an answer, so that "not known"
        // is a result and not just an early look.
        QTest::qWait(50);
        QVERIFY(!tile.savedPasswordKnown());
        tile.setPassword("whatever1");
        QCOMPARE(tile.typoWarning(), "");
    }

    // An answer for a dialog that has closed meanwhile is dropped, also when it opens again.
    void lateAnswerIsDropped()
    {
        testing::AppTestFixture fixture;
        fixture.savedPasswords->set("garden", "saved-secret");
        fixture.savedPasswords->hold();
        AccessPointTileState tile;
        tile.setSsid("garden");
        tile.openPasswordDialog();
        // The question must be on its way before the dialog closes, otherwise there would be no
        // late answer to drop.
        QTRY_COMPARE(fixture.savedPasswords->asked().size(), 1);
        tile.closePasswordDialog();
        fixture.savedPasswords->release();
        QTest::qWait(50);
        QVERIFY(!tile.savedPasswordKnown());

        tile.openPasswordDialog();
        // Opening again asks a second time instead of using the earlier answer, and this opening's
        // own answer is what makes the password known.
        QTRY_COMPARE(fixture.savedPasswords->asked().size(), 2);
        fixture.savedPasswords->release();
        QTRY_VERIFY(tile.savedPasswordKnown());
    }

    // Neither the typed nor the saved password reaches any line the app prints, whatever the
    // dialog is used for.
    void passwordsReachNoDiagnostics()
    {
        // Static because a message handler is a plain function pointer, so the lambda cannot
        // capture a local list. It outlives the call and is therefore cleared first.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        testing::AppTestFixture fixture;
        const QString saved = QStringLiteral("Zq7-saved-pw");
        fixture.savedPasswords->set("garden", saved);
        testing::GuidedSetup setup;
        setup.tile.setSsid("garden");
        setup.tile.openPasswordDialog();
        QTRY_VERIFY(setup.tile.savedPasswordKnown());
        // Three bytes, too short to be accepted, so the first submit takes the refusal path. The
        // later typed password starts with the same letters, so one search for "Xk4" finds both.
        setup.tile.setPassword("Xk4");
        setup.tile.togglePasswordShown();
        setup.tile.submit(); // refused
        setup.tile.setPassword("Xk4-typed-pw");
        setup.tile.useSavedPassword();
        setup.tile.setPassword("Xk4-typed-pw");
        setup.tile.closePasswordDialog();
        setup.tile.openPasswordDialog();
        QTRY_VERIFY(setup.tile.savedPasswordKnown());
        setup.tile.useSavedPassword();
        setup.tile.submit(); // accepted
        // Wait until the request has gone out, so that lines printed while sending are among those
        // searched.
        QTRY_COMPARE(fixture.provisioning->requests.size(), 1);
        setup.flow().stopProvisioning();

        // Also the lines kept for the support report.
        const QStringList lines = m_diagnostics->console + m_diagnostics->unhandled
                                  + m_diagnostics->startup + messages + recentDiagnostics();
        // With no lines collected the loop below would pass without having checked anything.
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) {
            for (const QString& secret : {saved, QStringLiteral("Xk4")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
};

// Runs on a QCoreApplication: the event loop that the waits need is there, but no display is
// required.
QTEST_GUILESS_MAIN(TestStepTwoPage)
#include "tst_step_two_page.moc"
