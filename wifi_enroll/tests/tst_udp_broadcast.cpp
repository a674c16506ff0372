// The block list leaves through the real socket as zero-filled broadcasts to port 7001.
// Runs inside a network namespace of its own (scripts/netns-run).
#include "datagram_socket.h"
#include "fake_clock.h"
#include "protocols/esptouch.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <QtTest>

using namespace wifi_enroll;

class TestUdpBroadcast : public QObject
{
    Q_OBJECT
private slots:
    void broadcastsTheBlockListInOrder();
    void readsInBatchesAndLeavesNoneBehind();
};

void TestUdpBroadcast::broadcastsTheBlockListInOrder()
{
    QUdpSocket receiver;
    receiver.setProxy(QNetworkProxy::NoProxy);
    QVERIFY(receiver.bind(QHostAddress::AnyIPv4, 7001));

    auto socket = std::make_shared<UdpDatagramSocket>();
    socket->bind(18266);
    socket->listen([](const QByteArray&) {},
                   [](const QString& error) { QFAIL(qPrintable(error)); });

    auto clock = std::make_shared<FakeClock>(1'765'800'000'000);
    EspTouch protocol(clock);
    protocol.install(socket, ProvisioningRequest::fromStrings(QStringLiteral("garden"), "12345678"),
                     Logger(QStringLiteral("test")));
    protocol.prepare();
    const std::vector<int>& blocks = protocol.blocks();
    const std::size_t datagramCount = blocks.size() + 2;

    // Timer ticks 5 ms apart: the gate lets every third one through.
    std::size_t ticks = 0;
    while (protocol.blockIndex() != 2 || ticks < 3 * blocks.size()) {
        protocol.loop();
        clock->advanceMilliseconds(5);
        ++ticks;
    }
    QCOMPARE(ticks, 3 * (datagramCount - 1) + 1);

    std::vector<int> lengths;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (receiver.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = receiver.receiveDatagram(600);
                lengths.push_back(static_cast<int>(datagram.data().size()));
                if (datagram.data().count('\0') != datagram.data().size())
                    lengths.push_back(-1);
                if (datagram.senderPort() != 18266)
                    lengths.push_back(-2);
            }
            return lengths.size() >= datagramCount;
        }(),
        10000);

    std::vector<int> expected = blocks;
    expected.push_back(blocks[0]);
    expected.push_back(blocks[1]);
    QCOMPARE(lengths, expected);
}

void TestUdpBroadcast::readsInBatchesAndLeavesNoneBehind()
{
    UdpDatagramSocket socket;
    socket.bind(18266);
    int read = 0;
    int readWhenTheLoopTurned = -1;
    QObject context;
    socket.listen(
        [&](const QByteArray&) {
            if (read++ == 0)
                QMetaObject::invokeMethod(
                    &context, [&] { readWhenTheLoopTurned = read; }, Qt::QueuedConnection);
        },
        [](const QString& error) { QFAIL(qPrintable(error)); });

    // All of them are queued before the event loop runs, and nothing arrives after them: the
    // last ones must be read all the same.
    QUdpSocket sender;
    sender.setProxy(QNetworkProxy::NoProxy);
    constexpr int sent = 100;
    for (int i = 0; i < sent; ++i)
        QCOMPARE(sender.writeDatagram(QByteArray(8, 'x'), QHostAddress::LocalHost, 18266), 8);
    QTRY_COMPARE(read, sent);
    // The event loop had a turn between batches instead of waiting for the socket to drain.
    QVERIFY2(readWhenTheLoopTurned >= 1 && readWhenTheLoopTurned < sent,
             qPrintable(QString::number(readWhenTheLoopTurned)));
    QCoreApplication::processEvents();
    QCOMPARE(read, sent);
}

QTEST_GUILESS_MAIN(TestUdpBroadcast)
#include "tst_udp_broadcast.moc"
