// The pacing gate, the cycle through the block list and the answer list of the protocol.
#include "bottleneck.h"
#include "exceptions.h"
#include "fake_clock.h"
#include "fake_socket.h"
#include "protocols/esptouch.h"

#include <QtTest>

#include <stdexcept>

using namespace wifi_enroll;

// Lets the data table of sendsToTheTarget hold targets in a column and QFETCH read them back.
Q_DECLARE_METATYPE(wifi_enroll::BroadcastTarget)

namespace {

// Far above the 15 ms interval, so a gate whose last flow is still 0 is open on its first call.
constexpr std::int64_t aTime = 1'765'800'000'000; // a wall-clock reading in milliseconds

// A protocol whose block list a test fills by hand.
class ListProtocol final : public Protocol
{
public:
    // Filling the list here lets sendBlock run without prepare(). Each number is the length of one
    // datagram.
    explicit ListProtocol(std::vector<int> blocks) { mutableBlocks() = std::move(blocks); }
    QString toString() const override { return QStringLiteral("List"); }
};

ProvisioningRequest request(const QString& ssid = QStringLiteral("garden"))
{
    return ProvisioningRequest::fromStrings(ssid, QStringLiteral("12345678"));
}

// Equal values of last give the same BSSID, so two calls that differ only in ip make a repeat from
// one device. With nullopt the response carries no address.
ProvisioningResponse response(std::uint8_t last, std::optional<ProvisioningResponse::IpAddress> ip)
{
    ProvisioningResponse result({1, 2, 3, 4, 5, last});
    return ip ? result.withIpAddress(*ip) : result;
}

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT
private slots:
    void gateSpacing();
    void throwingStepLeavesGateOpen();
    void gateRunsWhenClockStepsBack();
    void msRoundsDown_data();
    void msRoundsDown();
    void cyclesThroughBlocks();
    void sendsToTheTarget_data();
    void sendsToTheTarget();
    void emptyBlockListIsARangeError();
    void sendNeedsInstall();
    void secondInstallKeepsFirstValues();
    void portsAreFreshLists();
    void repeatedBssid();
};

void TestTransport::gateSpacing()
{
    auto clock = std::make_shared<FakeClock>(aTime);
    Bottleneck gate(15, clock);
    int runs = 0;
    auto step = [&] { ++runs; };

    gate.flow(step);
    QCOMPARE(runs, 1);
    clock->advanceMilliseconds(14);
    // Only 14 ms have passed, so the step is dropped, not saved for later: the count stays 1 here
    // and reaches 2, not 3, below.
    gate.flow(step);
    QCOMPARE(runs, 1);
    clock->advanceMilliseconds(1);
    // Exactly 15 ms is enough; the limit is inclusive.
    gate.flow(step);
    QCOMPARE(runs, 2);
    // The next interval counts from the reading taken before the step, not after it.
    QCOMPARE(gate.lastFlow(), aTime + 15);
}

void TestTransport::throwingStepLeavesGateOpen()
{
    auto clock = std::make_shared<FakeClock>(aTime);
    Bottleneck gate(15, clock);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             gate.flow([] { throw std::runtime_error("step failed"); }));
    // The time is recorded only once a step has returned, so a step that throws leaves it at 0 and
    // its exception reaches the caller.
    QCOMPARE(gate.lastFlow(), std::int64_t{0});
    int runs = 0;
    // The clock has not moved since the failed step, so this runs only because that attempt did
    // not count.
    gate.flow([&] { ++runs; });
    QCOMPARE(runs, 1);
}

void TestTransport::gateRunsWhenClockStepsBack()
{
    auto clock = std::make_shared<FakeClock>(aTime);
    Bottleneck gate(15, clock);
    int runs = 0;
    auto step = [&] { ++runs; };
    gate.flow(step);

    // One hour back makes the elapsed time -3,600,000 ms. A bare check for at least 15 ms would
    // keep the gate shut until the clock had caught up again.
    clock->setMilliseconds(aTime - 3'600'000);
    gate.flow(step);
    QCOMPARE(runs, 2);
    // From the new reading on the usual spacing holds again.
    clock->advanceMilliseconds(14);
    gate.flow(step);
    QCOMPARE(runs, 2);
    clock->advanceMilliseconds(1);
    gate.flow(step);
    QCOMPARE(runs, 3);
}

void TestTransport::msRoundsDown_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("zero") << qint64(0) << qint64(0);
    QTest::newRow("just below a millisecond") << qint64(999) << qint64(0);
    QTest::newRow("positive") << qint64(1'500) << qint64(1);
    // Plain integer division would cut this to 0; rounding down gives -1. The last row differs
    // likewise: -1,001 becomes -2, not -1.
    QTest::newRow("minus one") << qint64(-1) << qint64(-1);
    QTest::newRow("minus a millisecond") << qint64(-1'000) << qint64(-1);
    QTest::newRow("just past minus a millisecond") << qint64(-1'001) << qint64(-2);
}

void TestTransport::msRoundsDown()
{
    QFETCH(qint64, micros);
    QFETCH(qint64, ms);
    FakeClock clock;
    clock.setMicroseconds(micros);
    QCOMPARE(Protocol::ms(clock), ms);
}

void TestTransport::cyclesThroughBlocks()
{
    ListProtocol protocol({515, 514, 513, 512, 60});
    auto socket = std::make_shared<FakeSocket>();
    protocol.install(socket, request(), Logger(QStringLiteral("test")));
    // With an interval of 0 every call passes, even several within one millisecond, so the loop
    // below counts sends and not time.
    Bottleneck alwaysOpen(0);

    // Eleven sends are two full cycles of five and one more. The index is back at 0 right after
    // the fifth send, and ends at 11 mod 5 = 1.
    for (int step = 1; step <= 11; ++step) {
        protocol.sendBlock(alwaysOpen);
        if (step == 5)
            QCOMPARE(protocol.blockIndex(), std::int64_t{0});
    }
    QCOMPARE(protocol.blockIndex(), std::int64_t{1});

    std::vector<int> lengths;
    for (const FakeSocket::Sent& sent : socket->sent) {
        lengths.push_back(static_cast<int>(sent.datagram.size()));
        // All bytes are zero: the information is in the datagram's length, not in its content.
        QCOMPARE(sent.datagram.count('\0'), sent.datagram.size());
        QCOMPARE(sent.address, QHostAddress(QStringLiteral("255.255.255.255")));
        QCOMPARE(sent.port, std::uint16_t{7001});
    }
    QCOMPARE(lengths, (std::vector<int>{515, 514, 513, 512, 60, 515, 514, 513, 512, 60, 515}));

    socket->closed = true;
    // On a closed socket send reports 0 bytes instead of throwing.
    QCOMPARE(protocol.send(QByteArray(60, '\0')), std::int64_t{0});
}

void TestTransport::sendsToTheTarget_data()
{
    QTest::addColumn<BroadcastTarget>("target");
    QTest::newRow("default") << BroadcastTarget{};
    QTest::newRow("directed broadcast")
        << BroadcastTarget{QHostAddress(QStringLiteral("192.168.50.255")), 0, QStringLiteral("r")};
    QTest::newRow("limited broadcast through an interface")
        << BroadcastTarget{QHostAddress(QHostAddress::Broadcast), 3, QStringLiteral("r")};
    QTest::newRow("directed broadcast through an interface")
        << BroadcastTarget{QHostAddress(QStringLiteral("10.0.0.255")), 7, QStringLiteral("r")};
}

// Only the destination or the outgoing interface may change: the encoded data names
// 255.255.255.255 whatever the target, so the lengths are those of an unpinned run.
void TestTransport::sendsToTheTarget()
{
    QFETCH(BroadcastTarget, target);
    // Each run needs its own protocol, because install works only once and the block index has to
    // start from 0.
    const auto run = [](const BroadcastTarget& runTarget) {
        EspTouch protocol;
        auto socket = std::make_shared<FakeSocket>();
        protocol.install(socket, request(), Logger(QStringLiteral("test")), runTarget);
        // The block list is built from the installed request, so prepare() comes after install and
        // before blocks() is read.
        protocol.prepare();
        Bottleneck alwaysOpen(0);
        // Two sends beyond the list's length take the run past the wrap, so the target is also
        // checked on the second cycle.
        for (std::size_t i = 0; i < protocol.blocks().size() + 2; ++i)
            protocol.sendBlock(alwaysOpen);
        return std::make_pair(protocol.blocks(), socket->sent);
    };
    const auto [unpinnedBlocks, unpinnedSent] = run(BroadcastTarget{});
    const auto [blocks, sent] = run(target);

    QCOMPARE(blocks, unpinnedBlocks);
    QCOMPARE(sent.size(), unpinnedSent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].datagram, unpinnedSent[i].datagram);
        QCOMPARE(sent[i].address, target.address);
        QCOMPARE(sent[i].port, std::uint16_t{7001});
        // The index must reach the socket unchanged; 0 means that no interface was chosen.
        QCOMPARE(sent[i].interfaceIndex, target.interfaceIndex);
    }
    QCOMPARE(Protocol::broadcastAddress(), QHostAddress(QStringLiteral("255.255.255.255")));
}

void TestTransport::emptyBlockListIsARangeError()
{
    ListProtocol protocol({});
    protocol.install(std::make_shared<FakeSocket>(), request(), Logger(QStringLiteral("test")));
    Bottleneck alwaysOpen(0);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, protocol.sendBlock(alwaysOpen));
    // The index has already moved on to 1 when the exception leaves sendBlock, although nothing
    // was sent.
    QCOMPARE(protocol.blockIndex(), std::int64_t{1});
}

void TestTransport::sendNeedsInstall()
{
    // The list is not empty, so the errors below come from the absent install and not from a lack
    // of blocks.
    ListProtocol protocol({60});
    QVERIFY_THROWS_EXCEPTION(LateInitializationError, protocol.send(QByteArray(10, '\0')));
    QVERIFY_THROWS_EXCEPTION(LateInitializationError, protocol.loop());
}

void TestTransport::secondInstallKeepsFirstValues()
{
    EspTouch protocol;
    auto first = std::make_shared<FakeSocket>();
    protocol.install(first, request(QStringLiteral("first")), Logger(QStringLiteral("one")));
    QVERIFY_THROWS_EXCEPTION(LateInitializationError,
                             protocol.install(std::make_shared<FakeSocket>(),
                                              request(QStringLiteral("second")),
                                              Logger(QStringLiteral("two"))));
    QCOMPARE(protocol.portIndex(), 0);
    // The SSID "first" has 5 bytes and "second" has 6, so the size shows which request was kept.
    QCOMPARE(protocol.request().ssid().size(), std::size_t{5});
    QCOMPARE(protocol.logger().name(), "one");
    // Sending shows that the first socket, too, is still the one in use.
    protocol.send(QByteArray(3, '\0'));
    QCOMPARE(first->sent.size(), std::size_t{1});
}

void TestTransport::portsAreFreshLists()
{
    const EspTouch protocol;
    std::vector<int> first = protocol.ports();
    // Changes the caller's list only; the next call must still return 18266 alone.
    first.push_back(1);
    QCOMPARE(protocol.ports(), std::vector<int>{18266});
}

void TestTransport::repeatedBssid()
{
    EspTouch protocol;
    const ProvisioningResponse earlier =
        response(6, ProvisioningResponse::IpAddress{192, 168, 1, 50});
    // Same BSSID as earlier but another address (99 instead of 50): only the BSSID decides what
    // counts as a repeat.
    const ProvisioningResponse repeat =
        response(6, ProvisioningResponse::IpAddress{192, 168, 1, 99});
    QVERIFY(!protocol.findResponse(earlier));
    protocol.addResponse(earlier);
    protocol.addResponse(response(7, std::nullopt));

    // The lookup returns the stored response with address 50, not the one it was asked about. The
    // error text below names the stored one as well.
    QCOMPARE(protocol.findResponse(repeat)->toString(), earlier.toString());
    try {
        protocol.addResponse(repeat);
        QFAIL("repeat accepted");
    } catch (const ProvisioningResponseAlreadyReceivedError& e) {
        QCOMPARE(e.message(),
                 "Response (bssid=01:02:03:04:05:06, ip=192.168.1.50) already received");
    }
    // The refused repeat was not appended: the list holds the BSSIDs ending in 06 and 07.
    QCOMPARE(protocol.responses().size(), std::size_t{2});
}

// No application object is needed: the sockets are fakes, and the tests call the code directly
// without an event loop.
QTEST_APPLESS_MAIN(TestTransport)
#include "tst_transport.moc"
