// The ESP-Touch encoding of requests into datagram lengths and the decoding of answers.
#include "crc.h"
#include "exceptions.h"
#include "fake_socket.h"
#include "protocols/esptouch.h"
#include "reference_encoding.h"

#include <QtTest>

#include <set>

using namespace wifi_enroll;

namespace {

// Checks the ESP-Touch encoding without a network: a request becomes a list of datagram lengths,
// and an answer's bytes become a response or an error. This helper installs a fake socket and the
// request, then calls prepare(), after which the tests read blocks() or call receive(). The list
// starts with four guide values and goes on with three values per code, the middle one being 296
// plus the code's index. Many tests rest on that layout, so a change to it shows up in several of
// them.
EspTouch preparedProtocol(const QString& ssid, const QString& password)
{
    EspTouch protocol;
    protocol.install(std::make_shared<FakeSocket>(),
                     ProvisioningRequest::fromStrings(ssid, password),
                     Logger(QStringLiteral("test")));
    protocol.prepare();
    return protocol;
}

std::vector<int> middleValues(const std::vector<int>& blocks)
{
    std::vector<int> middles;
    // Skips the four guide values and the first code's outer value, then steps from code to code:
    // positions 5, 8, 11 and so on.
    for (std::size_t i = 4 + 1; i < blocks.size(); i += 3)
        middles.push_back(blocks[i]);
    return middles;
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> result;
    for (int value : values)
        result.push_back(static_cast<std::uint8_t>(value));
    return result;
}

} // namespace

class TestWireFormat : public QObject
{
    Q_OBJECT
private slots:
    void crc_data();
    void crc();
    void crcTableEntries();
    void byteOperations();
    void workedExample();
    void utf8BytesAreSentUnsigned();
    void codeOrder_data();
    void codeOrder();
    void largestRequest();
    void receive_data();
    void receive();
};

void TestWireFormat::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0xA1;
    QTest::newRow("garden") << QByteArray("garden") << 209;
    // The one row with bytes above 127, so the one where signed and unsigned input could give
    // different results.
    QTest::newRow("cafe with accent") << QStringLiteral("caf\u00e9").toUtf8() << 230;
    // No input gives 0, so the checksum starts from zero and nothing is mixed in at the end.
    QTest::newRow("empty") << QByteArray() << 0;
    // A request without a BSSID of its own therefore has 0 as its BSSID checksum, the 0 in the XOR
    // of the worked example.
    QTest::newRow("zero bssid") << QByteArray(6, '\0') << 0;
}

void TestWireFormat::crc()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    const std::vector<std::uint8_t> unsignedBytes(data.begin(), data.end());
    const std::vector<std::int8_t> signedBytes(data.begin(), data.end());
    QCOMPARE(Crc::calculate(unsignedBytes), crc);
    // The same bits must give the same checksum from either element type: 0xC3 comes in as 195
    // above and as -61 here.
    QCOMPARE(Crc::calculate(signedBytes), crc);
}

void TestWireFormat::crcTableEntries()
{
    // A single byte after a zero start reads the table entry itself.
    QCOMPARE(Crc::calculate(bytes({1})), 0x5E);
    QCOMPARE(Crc::calculate(bytes({128})), 0x8C);
    QCOMPARE(Crc::calculate(bytes({255})), 0x35);
}

void TestWireFormat::byteOperations()
{
    // Only the low eight bits count, high nibble first: 0x1AB loses its 1 and splits into A and B.
    QCOMPARE(Protocol::split8(0x1AB), (std::array<std::uint8_t, 2>{0xA, 0xB}));
    QCOMPARE(Protocol::merge8(0xA, 0xB), 0xAB);
    // The high part is cut to four bits, so 0x1F counts as 0xF and the result stays within a byte.
    QCOMPARE(Protocol::merge8(0x1F, 0xF), 0xFF);
    // Sets the bit worth 256 above the byte. For index 23 (0x17) that is 279, and 40 more gives
    // 319, the middle value of the first BSSID code in the worked example.
    QCOMPARE(Protocol::merge16(0x17), 0x117);
}

void TestWireFormat::workedExample()
{
    const QByteArray password = "p4ssw0rd";
    const EspTouch protocol =
        preparedProtocol(QStringLiteral("garden"), QString::fromLatin1(password));

    // Password bytes start at index 9, after the five header codes (0 to 4, XOR included) and the
    // four 255 values (5 to 8).
    auto passwordCode = [&](int n) { return referenceDataCode(password[n], 9 + n); };
    // Starts with the total of 23 (9 + 8 password bytes + 6 SSID bytes), the password length 8,
    // the SSID checksum 209, the BSSID checksum 0 and the four 255 values, which cancel out. With
    // the text bytes added, the result is 192. The BSSID bytes are all zero and would change
    // nothing.
    int xorValue = 23 ^ 8 ^ 209 ^ 0 ^ 255 ^ 255 ^ 255 ^ 255;
    for (char c : QByteArray(password + "garden"))
        xorValue ^= static_cast<unsigned char>(c);

    // Outer values of the password and XOR codes come from the reference rendering; the middle
    // value of a code depends on its index alone.
    const std::vector<std::array<int, 3>> codes = {
        {169, 296, 79},
        {72, 297, 176},
        {85, 298, 41},
        {264, 299, 72},
        {referenceDataCode(xorValue, 4)[0], 300, referenceDataCode(xorValue, 4)[2]},
        {56, 319, 264},
        {231, 301, 279},
        {135, 302, 247},
        {55, 303, 87},
        {120, 320, 280},
        {119, 304, 103},
        {passwordCode(0)[0], 305, passwordCode(0)[2]},
        {passwordCode(1)[0], 306, passwordCode(1)[2]},
        {40, 321, 56},
        {passwordCode(2)[0], 307, passwordCode(2)[2]},
        {passwordCode(3)[0], 308, passwordCode(3)[2]},
        {passwordCode(4)[0], 309, passwordCode(4)[2]},
        {264, 322, 88},
        {passwordCode(5)[0], 310, passwordCode(5)[2]},
        {passwordCode(6)[0], 311, passwordCode(6)[2]},
        {passwordCode(7)[0], 312, passwordCode(7)[2]},
        {216, 323, 248},
        {286, 313, 159},
        {222, 314, 281},
        {127, 315, 170},
        {88, 324, 264},
        {190, 316, 252},
        {46, 317, 157},
        {238, 318, 150},
    };
    std::vector<int> expected = {515, 514, 513, 512};
    for (const auto& code : codes)
        expected.insert(expected.end(), code.begin(), code.end());

    // Four guide values plus 29 codes of three: 23 data codes and 6 BSSID codes.
    QCOMPARE(expected.size(), std::size_t{91});
    QCOMPARE(protocol.blocks(), expected);
    // The password is in there only as codes, never as guide values.
    for (std::size_t i = 4; i < protocol.blocks().size(); ++i)
        QVERIFY(protocol.blocks()[i] >= 40 && protocol.blocks()[i] < 512);
}

void TestWireFormat::utf8BytesAreSentUnsigned()
{
    // The request stores 0xC3 as -61; with an 8-byte password the first SSID byte has index 17.
    const EspTouch protocol =
        preparedProtocol(QStringLiteral("\u00e9"), QStringLiteral("12345678"));
    const std::vector<int>& blocks = protocol.blocks();
    // 313 is 296 + 17, so this finds the code by its index and the outer values sit on either
    // side.
    const auto middle = std::find(blocks.begin() + 4, blocks.end(), 313);
    QVERIFY(middle != blocks.end());
    // Less 40, the outer values are 0x2C and 0x23. Their low nibbles give the byte 0xC3, and their
    // high nibbles give 0x22, the checksum over that byte followed by the index 17.
    QCOMPARE(*(middle - 1), 84);
    QCOMPARE(*(middle + 1), 75);

    // The header counts bytes: four two-byte characters make a password of 8.
    const EspTouch twoByte =
        preparedProtocol(QStringLiteral("garden"), QStringLiteral("\u00e9").repeated(4));
    // Positions 7 to 9 are the code of index 1, the password length; the values are those of the
    // worked example, whose password also has 8 bytes.
    QCOMPARE(std::vector<int>(twoByte.blocks().begin() + 7, twoByte.blocks().begin() + 10),
             (std::vector<int>{72, 297, 176}));
}

void TestWireFormat::codeOrder_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<std::vector<int>>("indices");

    // Index order of the codes as they go out: header, XOR, then a BSSID code after every third
    // data code. When SSID and password add up to fewer than 11 bytes the last BSSID code has no
    // place of its own and goes at the end.
    QTest::newRow("T = 20, sixth BSSID code exactly at the end")
        << QStringLiteral("abc")
        << std::vector<int>{0,  1,  2,  3,  4,  20, 5,  6,  7,  21, 8,  9,  10,
                            22, 11, 12, 13, 23, 14, 15, 16, 24, 17, 18, 19, 25};
    // Only 17 and 18 are left after the fifth BSSID code, so 24 follows a group of two.
    QTest::newRow("T = 19, clamped")
        << QStringLiteral("ab")
        << std::vector<int>{0,  1,  2,  3,  4,  19, 5,  6,  7,  20, 8,  9, 10,
                            21, 11, 12, 13, 22, 14, 15, 16, 23, 17, 18, 24};
    // No data code is left after 16, so the last two BSSID codes, 21 and 22, stand next to each
    // other.
    QTest::newRow("T = 17, empty SSID, clamped")
        << QString() << std::vector<int>{0,  1,  2,  3,  4,  17, 5,  6,  7,  18, 8, 9,
                                         10, 19, 11, 12, 13, 20, 14, 15, 16, 21, 22};
}

void TestWireFormat::codeOrder()
{
    QFETCH(QString, ssid);
    QFETCH(std::vector<int>, indices);

    const EspTouch protocol = preparedProtocol(ssid, QStringLiteral("12345678"));
    QCOMPARE(protocol.blocks().size(), 4 + 3 * indices.size());
    std::vector<int> expectedMiddles;
    for (int index : indices)
        expectedMiddles.push_back(296 + index);
    QCOMPARE(middleValues(protocol.blocks()), expectedMiddles);
}

void TestWireFormat::largestRequest()
{
    const EspTouch protocol = preparedProtocol(QString(32, 's'), QString(64, 'p'));
    // 105 is 9 + 64 + 32, the total at both length limits; six BSSID codes come on top.
    QCOMPARE(protocol.blocks().size(), std::size_t{4 + 3 * (105 + 6)});
    const std::vector<int> middles = middleValues(protocol.blocks());
    const std::set<int> distinct(middles.begin(), middles.end());
    // 111 different values between 296 and 406 leave no gap, so each index from 0 to 110 is used
    // exactly once.
    QCOMPARE(distinct.size(), middles.size());
    QCOMPARE(*distinct.begin(), 296);
    QCOMPARE(*distinct.rbegin(), 406);
}

void TestWireFormat::receive_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("payload");
    QTest::addColumn<QString>("result");

    const QString tooShort =
        QStringLiteral("Invalid data (%1). Length should be at least 7 elements");
    QTest::newRow("3 bytes") << bytes({1, 2, 3}) << tooShort.arg("[1, 2, 3]");
    // Both the length and the first byte are wrong; the length is reported.
    QTest::newRow("5 bytes, wrong first byte")
        << bytes({9, 1, 2, 3, 4}) << tooShort.arg("[9, 1, 2, 3, 4]");
    QTest::newRow("6 bytes, right first byte")
        << bytes({23, 1, 2, 3, 4, 5}) << tooShort.arg("[23, 1, 2, 3, 4, 5]");
    QTest::newRow("wrong first byte") << bytes({9, 18, 52, 86, 120, 154, 188})
                                      << "Invalid data([9, 18, 52, 86, 120, 154, 188]): [0] != 23}";
    // 0x97 is 23 with the top bit set, so comparing fewer bits would accept it. The message must
    // show 151, not -105.
    QTest::newRow("first byte 0x97 read unsigned")
        << bytes({0x97, 1, 2, 3, 4, 5, 6}) << "Invalid data([151, 1, 2, 3, 4, 5, 6]): [0] != 23}";
    for (int length = 7; length <= 10; ++length) {
        std::vector<std::uint8_t> payload = bytes({23, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
        // Pads with one to three bytes of 192 for lengths 8 to 10: an incomplete address is left
        // out, not reported as an error.
        payload.resize(static_cast<std::size_t>(length), 192);
        QTest::addRow("%d bytes", length) << payload << "bssid=12:34:56:78:9a:bc";
    }
    QTest::newRow("11 bytes") << bytes({23, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 192, 168, 1, 50})
                              << "bssid=12:34:56:78:9a:bc, ip=192.168.1.50";
    // Bytes after the address are ignored.
    QTest::newRow("12 bytes") << bytes(
        {23, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 192, 168, 1, 50, 99})
                              << "bssid=12:34:56:78:9a:bc, ip=192.168.1.50";
}

void TestWireFormat::receive()
{
    QFETCH(std::vector<std::uint8_t>, payload);
    QFETCH(QString, result);

    // The request fixes the first byte an answer must have: 9 + 8 + 6 = 23.
    const EspTouch protocol =
        preparedProtocol(QStringLiteral("garden"), QStringLiteral("12345678"));
    try {
        // The result column holds either a response text or an error message, so a row that takes
        // the wrong path fails on the comparison.
        QCOMPARE(protocol.receive(payload).toString(), result);
    } catch (const InvalidProvisioningResponseDataException& e) {
        QCOMPARE(e.message(), result);
    }
    // Decoding alone must not record the response.
    QVERIFY(protocol.responses().empty());
}

QTEST_APPLESS_MAIN(TestWireFormat)
#include "tst_wire_format.moc"
