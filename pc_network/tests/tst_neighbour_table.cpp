// The neighbour table: BSSID text forms, the netlink dump parser on hand-made batches, and the
// Linux reader against a namespace's real table (run inside a namespace of its own).
#include "native/linux/netlink_neighbours.h"
#include "neighbour_table.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QtTest>

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

using namespace pc_network;

// Checks the neighbour table code from both ends: the MAC text forms, the dump parser on batches
// built in memory, and the Linux reader on entries that the ip tool puts into a real table. Batch
// lays out the netlink bytes that parseNeighbourDump reads through span(), so the parser tests
// need no socket and can damage the bytes at chosen offsets. The kernel tests need the right to
// create interfaces, and they share state: readsTheKernelsTable creates the veth pair and the
// findB entry that readsAManyBatchTable counts, so their order matters.
Q_DECLARE_METATYPE(pc_network::MacAddress)

namespace {

// Builds netlink batches the way the kernel lays them out.
class Batch
{
public:
    // One RTM_NEWNEIGH message; a null address or MAC leaves that attribute out.
    Batch& neighbour(int family, int index, std::uint16_t state, const char* address,
                     const char* mac, std::uint32_t sequence = 1)
    {
        // The attributes start at the next four-byte boundary after ndmsg. Its 12 bytes need no
        // padding, so the first attribute sits at offset 28 of the message, behind the 16-byte
        // netlink header.
        QByteArray payload(NLMSG_ALIGN(sizeof(ndmsg)), '\0');
        ndmsg header{};
        header.ndm_family = std::uint8_t(family);
        header.ndm_ifindex = index;
        header.ndm_state = state;
        std::memcpy(payload.data(), &header, sizeof(header));
        if (address) {
            const quint32 value =
                qToBigEndian(QHostAddress(QLatin1String(address)).toIPv4Address());
            attribute(payload, NDA_DST, QByteArray(reinterpret_cast<const char*>(&value), 4));
        }
        if (mac) {
            // The result is dereferenced unchecked, so the text must be one that parseMacAddress
            // accepts.
            const auto parsed = parseMacAddress(QString::fromLatin1(mac));
            attribute(payload, NDA_LLADDR,
                      QByteArray(reinterpret_cast<const char*>(parsed->data()), 6));
        }
        return message(RTM_NEWNEIGH, payload, sequence);
    }
    Batch& message(std::uint16_t type, const QByteArray& payload, std::uint32_t sequence = 1)
    {
        nlmsghdr header{};
        // The length covers header and payload but not the padding added behind them. A neighbour
        // with both attributes has 12 + 8 + 12 bytes of payload, which makes 48.
        header.nlmsg_len = std::uint32_t(NLMSG_HDRLEN + payload.size());
        header.nlmsg_type = type;
        header.nlmsg_seq = sequence;
        QByteArray bytes(NLMSG_HDRLEN, '\0');
        std::memcpy(bytes.data(), &header, sizeof(header));
        bytes += payload;
        // The next message must begin on a four-byte boundary, or a reader that steps by the
        // aligned length would miss its header.
        bytes.append(QByteArray(NLMSG_ALIGN(bytes.size()) - bytes.size(), '\0'));
        m_bytes += bytes;
        return *this;
    }
    Batch& done(std::uint32_t sequence = 1)
    {
        // NLMSG_DONE ends a dump and carries a four-byte status, here zero.
        return message(NLMSG_DONE, QByteArray(4, '\0'), sequence);
    }
    // Writable on purpose: parseDumpOutOfBounds cuts and overwrites a finished batch through it.
    QByteArray& bytes() { return m_bytes; }
    std::span<const std::byte> span() const
    {
        // The span borrows m_bytes, so it is valid only while the batch lives and no further
        // message is appended.
        return {reinterpret_cast<const std::byte*>(m_bytes.constData()),
                std::size_t(m_bytes.size())};
    }

private:
    static void attribute(QByteArray& payload, std::uint16_t type, const QByteArray& data)
    {
        rtattr header{};
        // As with the message, the attribute's length leaves out its padding: a MAC gives 4 + 6 =
        // 10, though 12 bytes are written.
        header.rta_len = std::uint16_t(RTA_LENGTH(data.size()));
        header.rta_type = type;
        QByteArray bytes(sizeof(header), '\0');
        std::memcpy(bytes.data(), &header, sizeof(header));
        bytes += data;
        bytes.append(QByteArray(RTA_ALIGN(bytes.size()) - bytes.size(), '\0'));
        payload += bytes;
    }
    QByteArray m_bytes;
};

// Host byte order, the form NeighbourEntry::address is compared in.
std::uint32_t ip(const char* text)
{
    return QHostAddress(QLatin1String(text)).toIPv4Address();
}

MacAddress mac(const char* text)
{
    return *parseMacAddress(QString::fromLatin1(text));
}

void run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    // A failed check returns from run() only. The failure is recorded, but the calling test goes
    // on with its next line.
    QVERIFY2(process.waitForFinished(10000), qPrintable(arguments.join(u' ')));
    QVERIFY2(process.exitCode() == 0,
             qPrintable(arguments.join(u' ') + QStringLiteral(": ")
                        + QString::fromLocal8Bit(process.readAllStandardError())));
}

} // namespace

class TestNeighbourTable : public QObject
{
    Q_OBJECT
private slots:
    void macText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused

        QTest::newRow("colons") << "24:0a:c4:5e:71:a2"
                                << "24:0a:c4:5e:71:a2";
        QTest::newRow("upper case") << "24:0A:C4:5E:71:A2"
                                    << "24:0a:c4:5e:71:a2";
        QTest::newRow("dashes") << "24-0a-c4-5e-71-a2"
                                << "24:0a:c4:5e:71:a2";
        QTest::newRow("bare digits") << "240ac45e71a2"
                                     << "24:0a:c4:5e:71:a2";
        // Each separator is accepted on its own, but one address must keep to the same one
        // throughout.
        QTest::newRow("mixed separators") << "24:0a-c4:5e:71:a2"
                                          << "";
        QTest::newRow("other separator") << "24.0a.c4.5e.71.a2"
                                         << "";
        QTest::newRow("five pairs") << "24:0a:c4:5e:71"
                                    << "";
        QTest::newRow("seven pairs") << "24:0a:c4:5e:71:a2:00"
                                     << "";
        QTest::newRow("not hex") << "24:0a:c4:5e:71:g2"
                                 << "";
        QTest::newRow("bare, eleven digits") << "240ac45e71a"
                                             << "";
        // Thirteen characters with the space: the text is not trimmed before it is judged.
        QTest::newRow("padded") << " 240ac45e71a2"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
        // QChar::isDigit() is true for these two characters, so the parser has to look for ASCII
        // digits to refuse them.
        QTest::newRow("full-width digits") << QString::fromUtf8("２４:0a:c4:5e:71:a2") << "";
    }
    void macText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto parsed = parseMacAddress(text);
        // A refused text becomes a null string, which compares equal to the empty one in the
        // column.
        QCOMPARE(parsed ? macAddressText(*parsed) : QString(), expected);
    }

    void parseDump()
    {
        Batch batch;
        batch.neighbour(AF_INET, 3, NUD_REACHABLE, "192.168.1.57", "24:0a:c4:5e:71:a2")
            .neighbour(AF_INET, 3, NUD_STALE, "192.168.1.23", "24:0a:c4:5e:71:a2")
            .neighbour(AF_INET, 3, NUD_INCOMPLETE, "192.168.1.9", nullptr) // no hardware address
            .neighbour(AF_INET, 4, NUD_REACHABLE, "10.0.0.1", "02:00:00:00:00:01") // other link
            .neighbour(AF_INET6, 3, NUD_REACHABLE, nullptr, "02:00:00:00:00:02")
            .neighbour(AF_INET, 3, NUD_REACHABLE, "192.168.1.99", "02:00:00:00:00:03", 77)
            .neighbour(AF_INET, 3, NUD_FAILED, "192.168.1.8", "02:00:00:00:00:04");
        std::vector<NeighbourEntry> entries;
        // Interface 3 and sequence 1 are asked for, so the entries of link 4 and of sequence 77
        // drop out. No NLMSG_DONE is in the batch, hence more.
        QCOMPARE(parseNeighbourDump(batch.span(), 3, 1, entries), DumpProgress::more);
        const std::vector<NeighbourEntry> expected{
            {ip("192.168.1.57"), mac("24:0a:c4:5e:71:a2"), NeighbourState::reachable},
            {ip("192.168.1.23"), mac("24:0a:c4:5e:71:a2"), NeighbourState::stale},
            {ip("192.168.1.8"), mac("02:00:00:00:00:04"), NeighbourState::failed},
        };
        // Order is that of the batch, and two addresses with one MAC stay two entries.
        QCOMPARE(entries, expected);
        QVERIFY(holdsHardwareAddress(entries[1]));
        // The failed entry came with a MAC and is kept, but its state alone means that the MAC
        // does not count.
        QVERIFY(!holdsHardwareAddress(entries[2]));

        entries.clear();
        QCOMPARE(parseNeighbourDump(Batch().done().span(), 3, 1, entries), DumpProgress::done);
        // Twenty bytes is the size of nlmsgerr. The error code in it is zero, and the parser still
        // has to report failed.
        QCOMPARE(parseNeighbourDump(Batch().message(NLMSG_ERROR, QByteArray(20, '\0')).span(), 3, 1,
                                    entries),
                 DumpProgress::failed);
        // Another request's end is not ours.
        QCOMPARE(parseNeighbourDump(Batch().done(9).span(), 3, 1, entries), DumpProgress::more);
    }

    // Lengths that point past the batch end the batch or the message, never the reading.
    void parseDumpOutOfBounds()
    {
        Batch whole;
        whole.neighbour(AF_INET, 3, NUD_REACHABLE, "192.168.1.57", "24:0a:c4:5e:71:a2");
        // Each proper prefix of the 48 bytes is tried, from none to 47. The message's own length
        // says 48, so none of them may yield an entry.
        for (qsizetype cut = 0; cut < whole.bytes().size(); ++cut) {
            Batch truncated;
            truncated.bytes() = whole.bytes().left(cut);
            std::vector<NeighbourEntry> entries;
            parseNeighbourDump(truncated.span(), 3, 1, entries);
            QVERIFY(entries.empty());
        }
        // An attribute that claims more than its message holds.
        Batch lying = whole;
        // Offset 28, where rta_len of the address attribute stands as the first field of its
        // rtattr.
        const int attributeAt = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ndmsg));
        const std::uint16_t tooLong = 200;
        // The attribute now claims 200 bytes where 20 are left. Writing through data() detaches
        // the copy, so whole stays intact for the next case.
        std::memcpy(lying.bytes().data() + attributeAt, &tooLong, sizeof(tooLong));
        std::vector<NeighbourEntry> entries;
        QCOMPARE(parseNeighbourDump(lying.span(), 3, 1, entries), DumpProgress::more);
        // Without a readable address there is no entry, yet the message itself is well formed and
        // the dump goes on.
        QVERIFY(entries.empty());
        // A message shorter than its header.
        Batch tiny = whole;
        const std::uint32_t shortLength = 8;
        // nlmsg_len is the first field of the header. Eight is less than the 16 bytes of the
        // header itself, so no next message can be found and the dump fails.
        std::memcpy(tiny.bytes().data(), &shortLength, sizeof(shortLength));
        QCOMPARE(parseNeighbourDump(tiny.span(), 3, 1, entries), DumpProgress::failed);
    }

    // The kernel's own table, in the namespace this test runs in.
    void readsTheKernelsTable()
    {
        // The two ends of a veth pair give two links without hardware, each with an index of its
        // own.
        run({"link", "add", "findA", "type", "veth", "peer", "name", "findB"});
        run({"link", "set", "findA", "up"});
        run({"link", "set", "findB", "up"});
        run({"address", "add", "192.168.70.10/24", "dev", "findA"});
        run({"address", "add", "192.168.71.10/24", "dev", "findB"});
        run({"neigh", "add", "192.168.70.57", "lladdr", "24:0a:c4:5e:71:a2", "dev", "findA", "nud",
             "permanent"});
        run({"neigh", "add", "192.168.70.23", "lladdr", "24:0a:c4:5e:71:a2", "dev", "findA", "nud",
             "stale"});
        // The kernel lets a reachable entry turn stale after a while, so the table has to be read
        // soon after this.
        run({"neigh", "add", "192.168.70.5", "lladdr", "02:00:00:00:00:05", "dev", "findA", "nud",
             "reachable"});
        // The entry on findB and the IPv6 one on findA must both be missing from the result: the
        // first has another index, the second another family.
        run({"neigh", "add", "192.168.71.1", "lladdr", "02:00:00:00:00:06", "dev", "findB", "nud",
             "permanent"});
        run({"-6", "neigh", "add", "fd00::1", "lladdr", "02:00:00:00:00:07", "dev", "findA", "nud",
             "permanent"});

        const int index = QNetworkInterface::interfaceIndexFromName(QStringLiteral("findA"));
        // The kernel hands out the index, so it is looked up by name; 0 means that there is no
        // such interface.
        QVERIFY(index > 0);
        std::vector<NeighbourEntry> entries = systemNeighbourTable()->read(index);
        // The kernel's dump order is not fixed, so the entries are sorted by address before they
        // are compared.
        std::sort(
            entries.begin(), entries.end(),
            [](const NeighbourEntry& a, const NeighbourEntry& b) { return a.address < b.address; });
        const std::vector<NeighbourEntry> expected{
            {ip("192.168.70.5"), mac("02:00:00:00:00:05"), NeighbourState::reachable},
            {ip("192.168.70.23"), mac("24:0a:c4:5e:71:a2"), NeighbourState::stale},
            {ip("192.168.70.57"), mac("24:0a:c4:5e:71:a2"), NeighbourState::permanent},
        };
        QCOMPARE(entries, expected);

        // An index that no interface has gives an empty table.
        QVERIFY(systemNeighbourTable()->read(9999).empty());
    }

    // A table larger than one batch of the dump.
    void readsAManyBatchTable()
    {
        const int index = QNetworkInterface::interfaceIndexFromName(QStringLiteral("findB"));
        QVERIFY(index > 0);
        QProcess batch;
        // One ip process reads all commands from its standard input, instead of one process for
        // each entry.
        batch.start(QStringLiteral("ip"), {QStringLiteral("-batch"), QStringLiteral("-")});
        QVERIFY(batch.waitForStarted());
        for (int i = 2; i < 602; ++i)
            batch.write(
                QStringLiteral(
                    "neigh add 192.168.%1.%2 lladdr 02:00:00:00:%3:%4 dev findB nud permanent\n")
                    .arg(72 + i / 250)
                    .arg(i % 250 + 1)
                    .arg(i / 256, 2, 16, QLatin1Char('0'))
                    .arg(i % 256, 2, 16, QLatin1Char('0'))
                    .toLatin1());
        // ip reads until end of input, so without this it would not exit and the wait below would
        // time out.
        batch.closeWriteChannel();
        QVERIFY(batch.waitForFinished(20000));
        QCOMPARE(batch.exitCode(), 0);
        // The 600 added and the one from the test before.
        QCOMPARE(int(systemNeighbourTable()->read(index).size()), 601);
    }
};

// The test runs on QCoreApplication and needs no display. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNeighbourTable)
#include "tst_neighbour_table.moc"
