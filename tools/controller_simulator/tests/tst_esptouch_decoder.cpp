// The decoder against sequences as a controller hears them: from any starting point, with
// datagrams lost, junk in between, corrupted codes and codes that contradict each other.
#include "esptouch_decoder.h"
#include "test_encoder.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>

using controller_sim::DecodedRequest;
using controller_sim::EspTouchDecoder;
using test_encoder::Bytes;
using Blocks = std::vector<int>;

Q_DECLARE_METATYPE(Blocks)
Q_DECLARE_METATYPE(Bytes)

namespace {

// The guide codes lead each list and three lengths per data code follow, so the data code at
// position p starts at 4 + 3 * p.
constexpr int guideCodes = 4;
const Bytes zeroBssid(6, 0);
const Bytes gardenPassword = test_encoder::bytes("sprinkle");

// The worked example: SSID "garden", an 8-byte password, BSSID of six zero bytes. Every code
// that does not depend on the password has its lengths written out; the password codes and
// the XOR code (outer values -1) are computed.
Blocks gardenBlocks(const Bytes& password)
{
    // Each row holds an index and its three lengths, in sending order. The middle length is 296 +
    // index; the outer ones, less 40, hold a CRC nibble above a value nibble. For index 0, 169 -
    // 40 = 0x81 and 79 - 40 = 0x27 give the value 0x17 = 23 and the CRC 0x82.
    static const int codes[][4] = {
        {0, 169, 296, 79},   {1, 72, 297, 176},   {2, 85, 298, 41},    {3, 264, 299, 72},
        {4, -1, 300, -1},    {23, 56, 319, 264},  {5, 231, 301, 279},  {6, 135, 302, 247},
        {7, 55, 303, 87},    {24, 120, 320, 280}, {8, 119, 304, 103},  {9, -1, 305, -1},
        {10, -1, 306, -1},   {25, 40, 321, 56},   {11, -1, 307, -1},   {12, -1, 308, -1},
        {13, -1, 309, -1},   {26, 264, 322, 88},  {14, -1, 310, -1},   {15, -1, 311, -1},
        {16, -1, 312, -1},   {27, 216, 323, 248}, {17, 286, 313, 159}, {18, 222, 314, 281},
        {19, 127, 315, 170}, {28, 88, 324, 264},  {20, 190, 316, 252}, {21, 46, 317, 157},
        {22, 238, 318, 150},
    };
    // Starts from the header values: total length 23, password length 8, the SSID's CRC 209, the
    // BSSID's CRC 0 and the four address bytes, which cancel out. The BSSID bytes themselves don't
    // count.
    std::uint8_t xorOfItems = 23 ^ 8 ^ 209 ^ 0 ^ 255 ^ 255 ^ 255 ^ 255;
    for (const std::uint8_t byte : password)
        xorOfItems ^= byte;
    for (const char byte : std::string_view("garden"))
        xorOfItems ^= static_cast<std::uint8_t>(byte);

    Blocks blocks{515, 514, 513, 512};
    for (const auto& code : codes) {
        if (code[1] >= 0) {
            blocks.insert(blocks.end(), {code[1], code[2], code[3]});
            continue;
        }
        const int index = code[0];
        // The password occupies the indices 9 to 16, which is why it must have exactly 8 bytes
        // here; the total length and the password length in the table are fixed to that as well.
        const std::uint8_t value =
            index == 4 ? xorOfItems : password[static_cast<std::size_t>(index - 9)];
        const auto computed = test_encoder::dataCode(value, index);
        blocks.insert(blocks.end(), computed.begin(), computed.end());
    }
    return blocks;
}

// Makes repeatable test bytes that run through the value range: factor 37 and offset 11 give 11,
// 48, 85 and so on. With an odd factor, no value repeats within 256 bytes.
Bytes sequenceBytes(int count, int factor, int offset)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>((i * factor + offset) & 0xFF));
    return bytes;
}

// Puts a result into one line of text, so that tests can compare whole requests at once and a
// failure shows every field. No request reads "nothing", which tests also use as an expected
// value.
QByteArray describe(const std::optional<DecodedRequest>& request)
{
    if (!request)
        return "nothing";
    const auto hex = [](const std::vector<std::uint8_t>& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()))
            .toHex();
    };
    return "ssid=" + hex(request->ssid) + " password=" + hex(request->password)
           + " bssid=" + hex(request->bssid) + " T=" + QByteArray::number(request->totalLength);
}

// The 9 counts the values ahead of the password: four of the header, the XOR code and four address
// bytes.
DecodedRequest expected(const Bytes& ssid, const Bytes& password, const Bytes& bssid)
{
    return {ssid, password, bssid, static_cast<int>(ssid.size() + password.size() + 9)};
}

// Feeds `cycles` rounds of the list; `alter` may change what one round sends.
std::optional<DecodedRequest>
hear(const Blocks& blocks, int cycles,
     const std::function<Blocks(int cycle, const Blocks&)>& alter = {})
{
    // One decoder hears all the rounds, so what it kept from a damaged round is still there in the
    // next one.
    EspTouchDecoder decoder;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (const int length : alter ? alter(cycle, blocks) : blocks) {
            // Stops at the first request, so later rounds can't cover up a wrong one.
            if (auto request = decoder.feed(length))
                return request;
        }
    }
    return std::nullopt;
}

// Positions in `lost` refer to the undamaged list, so a caller can name several without allowing
// for the shift that each removal causes.
Blocks without(const Blocks& blocks, const std::set<std::size_t>& lost)
{
    Blocks kept;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!lost.contains(i))
            kept.push_back(blocks[i]);
    }
    return kept;
}

} // namespace

class TestEspTouchDecoder : public QObject
{
    Q_OBJECT

private:
    // The rows shared by the tests of starting points, lost datagrams and corrupted codes. It
    // isn't a slot, so Qt Test doesn't run it as a test.
    void addRequestRows()
    {
        QTest::addColumn<Blocks>("blocks");
        QTest::addColumn<Bytes>("ssid");
        QTest::addColumn<Bytes>("password");
        QTest::addColumn<Bytes>("bssid");

        const auto row = [](const char* name, const Bytes& ssid, const Bytes& password,
                            const Bytes& bssid) {
            QTest::newRow(name) << test_encoder::encode(ssid, password, bssid) << ssid << password
                                << bssid;
        };
        // The only row built from the written-out table; the others depend on the encoder, which
        // testEncoderAgreesWithWorkedExample checks against that table.
        QTest::newRow("worked example")
            << gardenBlocks(gardenPassword) << test_encoder::bytes("garden") << gardenPassword
            << zeroBssid;
        row("empty SSID, 8-byte password", {}, test_encoder::bytes("12345678"), zeroBssid);
        row("2-byte SSID, 8-byte password", test_encoder::bytes("ab"),
            test_encoder::bytes("12345678"), zeroBssid);
        // Here T = 3 + 8 + 9 = 20. Once five BSSID codes are in, the list has 25 codes, and the
        // sixth belongs at 5 + 4 * 5 = 25, exactly its end.
        row("3-byte SSID: the last BSSID code ends the list", test_encoder::bytes("abc"),
            test_encoder::bytes("12345678"), zeroBssid);
        // The total length is 105, and with the BSSID the request takes 111 codes.
        row("32-byte SSID, 64-byte password", sequenceBytes(32, 37, 11), sequenceBytes(64, 53, 200),
            zeroBssid);
        row("UTF-8 SSID and password",
            test_encoder::bytes("Caf\xc3\xa9 \xe2\x98\x82 G\xc3\xa4rten"),
            test_encoder::bytes("p\xc3\xa4ssw\xc3\xb6rd"), zeroBssid);
        // The explicit length of 4 is needed because the text begins with a zero byte, which would
        // otherwise end it at once.
        row("zero and 0xff bytes, a BSSID of its own",
            test_encoder::bytes(std::string_view("\0\xff\0\xff", 4)),
            Bytes{0xff, 0, 0xff, 0, 0x80, 0x7f, 1, 0xfe, 0},
            Bytes{0xaa, 0xbb, 0xcc, 0x00, 0xff, 0x01});
    }

private slots:
    // Ties the encoder to lengths written out by hand. Without this, an error shared by encoder
    // and decoder could pass unnoticed in the other tests.
    void testEncoderAgreesWithWorkedExample()
    {
        QCOMPARE(test_encoder::encode(test_encoder::bytes("garden"), gardenPassword, zeroBssid),
                 gardenBlocks(gardenPassword));
    }

    void decodesFromAnyStartingPoint_data() { addRequestRows(); }
    // Treats the list as a ring and starts a new decoder at every position, in the middle of a
    // code too, as happens when a listener joins while the sender is already repeating.
    void decodesFromAnyStartingPoint()
    {
        QFETCH(Blocks, blocks);
        QFETCH(Bytes, ssid);
        QFETCH(Bytes, password);
        QFETCH(Bytes, bssid);
        const QByteArray want = describe(expected(ssid, password, bssid));
        const std::size_t n = blocks.size();

        QCOMPARE(describe(controller_sim::decodeBlocks(blocks)), want);
        for (std::size_t offset = 0; offset < n; ++offset) {
            EspTouchDecoder decoder;
            std::optional<DecodedRequest> request;
            std::size_t heard = 0;
            // heard counts the lengths used so far and is checked below. The limit of two rounds
            // keeps a decoder that reports nothing from looping forever.
            while (!request && heard < 2 * n)
                request = decoder.feed(blocks[(offset + heard++) % n]);
            const QByteArray where = "from offset " + QByteArray::number(offset);
            QVERIFY2(describe(request) == want,
                     QByteArray(where + ": " + describe(request)).constData());
            // One round, plus the code that straddled the start, is enough.
            QVERIFY2(heard <= n + 4,
                     QByteArray(where + " took " + QByteArray::number(heard)).constData());
        }
    }

    // Values are placed by their index, so the order of the codes does not matter.
    void codesInAnyOrder()
    {
        const Bytes ssid = sequenceBytes(32, 37, 11);
        const Bytes password = sequenceBytes(64, 53, 200);
        const Blocks blocks = test_encoder::encode(ssid, password, zeroBssid);
        const QByteArray want = describe(expected(ssid, password, zeroBssid));
        std::vector<Blocks> codes;
        // Cuts the list into groups of three behind the guide codes. The groups stay whole; only
        // their order is shuffled.
        for (auto code = blocks.begin() + guideCodes; code != blocks.end(); code += 3)
            codes.emplace_back(code, code + 3);

        // The fixed seed lets a failing order be reproduced.
        QRandomGenerator random(17);
        for (int round = 0; round < 20; ++round) {
            std::shuffle(codes.begin(), codes.end(), random);
            Blocks shuffled(blocks.begin(), blocks.begin() + guideCodes);
            for (const Blocks& code : codes)
                shuffled.insert(shuffled.end(), code.begin(), code.end());
            QCOMPARE(describe(controller_sim::decodeBlocks(shuffled)), want);
        }
    }

    void lostDatagrams_data() { addRequestRows(); }
    // Drops one, two or three neighbouring lengths at every position, first in one round only and
    // then in all of them. A single loss must be made up by the next round, while a lasting one
    // must not lead to a guess.
    void lostDatagrams()
    {
        QFETCH(Blocks, blocks);
        QFETCH(Bytes, ssid);
        QFETCH(Bytes, password);
        QFETCH(Bytes, bssid);
        const QByteArray want = describe(expected(ssid, password, bssid));
        const std::size_t n = blocks.size();

        for (std::size_t run = 1; run <= 3; ++run) {
            for (std::size_t first = 0; first < n; ++first) {
                std::set<std::size_t> lost;
                // The modulo lets a gap run over the end of the list into its beginning, as it
                // would in a repeating broadcast.
                for (std::size_t i = first; i < first + run; ++i)
                    lost.insert(i % n);
                const Blocks damaged = without(blocks, lost);
                const QByteArray where = QByteArray::number(qulonglong(run)) + " lost from "
                                         + QByteArray::number(qulonglong(first));

                const auto once = hear(blocks, 3, [&](int cycle, const Blocks&) {
                    return cycle == 0 ? damaged : blocks;
                });
                QVERIFY2(describe(once) == want,
                         QByteArray(where + " once: " + describe(once)).constData());

                // Lost in every round: only the guide codes can be spared.
                const bool onlyGuides = *lost.rbegin() < guideCodes;
                // The set is sorted, so its last element is the highest lost position. A gap over
                // positions 2, 3 and 4 already hits the first data code, and one that wraps around
                // contains the end of the list; in both cases nothing may be decoded.
                const auto always = hear(damaged, 3);
                QVERIFY2(describe(always) == (onlyGuides ? want : "nothing"),
                         QByteArray(where + " always: " + describe(always)).constData());
            }
        }
    }

    // Both outer values of a code lost, every round: its middle value then sits between
    // outer values of its neighbours. For this password two such readings pass their CRCs
    // and make up a request whose XOR code still fits, with 244 and 4 where the first and
    // third password bytes belong.
    void lostOuterValuesOfTwoCodes()
    {
        const Bytes password{0x30, '@', 0xc0, 'M', 'x', 'y', 'z', 'w'};
        const Blocks blocks = gardenBlocks(password);
        std::set<std::size_t> lost;
        // Positions count codes in sending order, where BSSID codes stand in between, so they
        // differ from the indices. For position 11, the lengths at 37 and 39 go and the one at 38
        // stays.
        for (const std::size_t codePosition : {11, 14}) { // the codes of indices 9 and 11
            lost.insert(guideCodes + 3 * codePosition);
            lost.insert(guideCodes + 3 * codePosition + 2);
        }
        // Makes sure that the two positions really hold the intended indices; after a change to
        // the table, the test could otherwise pass without testing this case.
        QCOMPARE(blocks[guideCodes + 3 * 11 + 1], 296 + 9);
        QCOMPARE(blocks[guideCodes + 3 * 14 + 1], 296 + 11);
        QCOMPARE(describe(hear(without(blocks, lost), 4)), QByteArray("nothing"));
    }

    // The values sit on and next to the borders of the ranges: outer lengths run from 40 to 295,
    // middle ones from 296 to 423, and guide codes from 512 to 515. The ends of int show whether
    // arithmetic on a length can go wrong.
    void junkLengths_data()
    {
        QTest::addColumn<int>("junk");
        for (const int junk : {INT_MIN, -1, 0, 39, 40, 100, 295, 296, 350, 423, 424, 511, 512, 515,
                               516, 1500, INT_MAX})
            QTest::addRow("%d", junk) << junk;
    }
    // Inserts one foreign length at every position, also behind the last code. Heard once, it may
    // only delay the right result; heard in every round, it may prevent a result but not alter it.
    void junkLengths()
    {
        QFETCH(int, junk);
        const Blocks blocks = gardenBlocks(gardenPassword);
        const QByteArray want =
            describe(expected(test_encoder::bytes("garden"), gardenPassword, zeroBssid));

        for (std::size_t at = 0; at <= blocks.size(); ++at) {
            Blocks spoiled = blocks;
            spoiled.insert(spoiled.begin() + static_cast<std::ptrdiff_t>(at), junk);
            const QByteArray where = "junk before " + QByteArray::number(qulonglong(at));

            const auto once = hear(
                blocks, 4, [&](int cycle, const Blocks&) { return cycle == 0 ? spoiled : blocks; });
            QVERIFY2(describe(once) == want,
                     QByteArray(where + " once: " + describe(once)).constData());
            // Junk in every round may hide a code for good, but never changes one.
            const auto always = hear(spoiled, 4);
            QVERIFY2(!always || describe(always) == want,
                     QByteArray(where + " always: " + describe(always)).constData());
        }
    }

    void corruptedCodes_data() { addRequestRows(); }
    // Damages one length of one data code at a time. In every round this must prevent a decode,
    // since no data code can be spared; in the first round only, the next ones must repair it.
    void corruptedCodes()
    {
        QFETCH(Blocks, blocks);
        QFETCH(Bytes, ssid);
        QFETCH(Bytes, password);
        QFETCH(Bytes, bssid);
        const QByteArray want = describe(expected(ssid, password, bssid));

        for (std::size_t at = guideCodes; at < blocks.size(); ++at) {
            const bool middle = (at - guideCodes) % 3 == 1;
            // Flip a bit of the value, of the CRC or of the index; the length stays in its range.
            for (const int flip : middle ? std::vector<int>{1, 0x40} : std::vector<int>{1, 0x10}) {
                Blocks corrupted = blocks;
                const int base = middle ? 296 : 40;
                // The flip is applied to the part above the base, because flipping the raw length
                // could move it into another range. For 169 the part is 129: flipping 1 gives 168,
                // a changed value nibble, and flipping 0x10 gives 185, a changed CRC nibble.
                corrupted[at] = base + ((corrupted[at] - base) ^ flip);
                const QByteArray where = "length " + QByteArray::number(qulonglong(at)) + " ^ "
                                         + QByteArray::number(flip);

                QVERIFY2(!hear(corrupted, 3), QByteArray(where + " always: decoded").constData());
                const auto once = hear(blocks, 3, [&](int cycle, const Blocks&) {
                    return cycle == 0 ? corrupted : blocks;
                });
                QVERIFY2(describe(once) == want,
                         QByteArray(where + " once: " + describe(once)).constData());
            }
        }
    }

    // Alters the values before they are turned into codes, so each code has a valid CRC of its own
    // and only the checks on the request as a whole can refuse it.
    void checksWholeRequest_data()
    {
        QTest::addColumn<Bytes>("values");
        QTest::addColumn<bool>("decodable");

        const Bytes genuine =
            test_encoder::indexedValues(test_encoder::bytes("garden"), gardenPassword, zeroBssid);
        const int total = genuine[0];
        // Changes one value and, where asked, the XOR code with it, so that only the check
        // under test can notice.
        const auto tampered = [&](std::size_t index, std::uint8_t newValue, bool fixXor) {
            Bytes values = genuine;
            // XORing with old and new value takes the old one out of the sum and puts the new one
            // in. The BSSID row doesn't ask for this, because the BSSID bytes aren't part of that
            // sum.
            if (fixXor)
                values[4] ^= values[index] ^ newValue;
            values[index] = newValue;
            return values;
        };
        QTest::newRow("genuine") << genuine << true;
        QTest::newRow("XOR code") << tampered(4, genuine[4] ^ 1, false) << false;
        QTest::newRow("password byte") << tampered(9, genuine[9] ^ 0x20, false) << false;
        QTest::newRow("SSID byte") << tampered(total - 1, genuine[total - 1] ^ 1, true) << false;
        QTest::newRow("BSSID byte") << tampered(total + 5, 1, false) << false;
        QTest::newRow("CRC of the SSID") << tampered(2, genuine[2] ^ 0x80, true) << false;
        QTest::newRow("CRC of the BSSID") << tampered(3, 0x5e, true) << false;
        QTest::newRow("password length + 1") << tampered(1, genuine[1] + 1, true) << false;
        // T is 23, which leaves 23 - 9 = 14 bytes for password and SSID together, so a password of
        // 20 can't fit.
        QTest::newRow("password length beyond T") << tampered(1, 20, true) << false;
        QTest::newRow("T - 1") << tampered(0, genuine[0] - 1, true) << false;
        // A middle length has room for the indices 0 to 127, so a total of 200 can't be reached.
        // arrange() goes by the number of values and not by the total, so the same 29 codes are
        // still sent.
        QTest::newRow("T beyond the index range") << tampered(0, 200, true) << false;
    }
    void checksWholeRequest()
    {
        QFETCH(Bytes, values);
        QFETCH(bool, decodable);
        QCOMPARE(hear(test_encoder::arrange(values), 3).has_value(), decodable);
    }

    // Two codes for one index with valid CRCs: one of them was a false match, so neither
    // counts until the same value has come twice in a row.
    void contradictingCodes()
    {
        const Bytes ssid = test_encoder::bytes("garden");
        const Blocks genuine = gardenBlocks(gardenPassword);
        Bytes other = gardenPassword;
        // Changing one password byte changes exactly two codes, that byte's and the XOR code. Both
        // requests are consistent in themselves, and their SSID, BSSID and lengths agree.
        other[0] ^= 0x5a;
        const Blocks impostor = test_encoder::encode(ssid, other, zeroBssid);
        const QByteArray want = describe(expected(ssid, gardenPassword, zeroBssid));

        // The impostor's XOR code and first password code come after the genuine ones and
        // would complete a consistent but wrong request with the genuine round's last code.
        const auto codeAt = [](const Blocks& blocks, int position) {
            return Blocks(blocks.begin() + guideCodes + 3 * position,
                          blocks.begin() + guideCodes + 3 * position + 3);
        };
        // The last genuine code is held back until the impostor's two codes are in. When it
        // completes the set, a decoder that simply kept the newest value of each index would
        // report the impostor's password.
        Blocks mixed(genuine.begin(), genuine.end() - 3);
        for (const int position : {4, 11}) {
            const Blocks code = codeAt(impostor, position);
            mixed.insert(mixed.end(), code.begin(), code.end());
        }
        mixed.insert(mixed.end(), genuine.end() - 3, genuine.end());
        QCOMPARE(describe(controller_sim::decodeBlocks(mixed)), QByteArray("nothing"));
        // After the mixed round come two genuine ones, which bring the disputed values twice in a
        // row and so settle them.
        QCOMPARE(
            describe(hear(genuine, 3,
                          [&](int cycle, const Blocks&) { return cycle == 0 ? mixed : genuine; })),
            want);

        // Neither request gets through while the two keep taking turns.
        const auto alternating = hear(genuine, 8, [&](int cycle, const Blocks&) {
            // Round 0 is mixed, odd rounds are genuine and even ones are the impostor's, so
            // neither value of a disputed index comes twice running.
            return cycle == 0 ? mixed : cycle % 2 == 0 ? impostor : genuine;
        });
        QCOMPARE(describe(alternating), QByteArray("nothing"));
    }

    // Uses three decoders on the same lengths. The first shows that head and lastTwo together are
    // enough; only then does the silence of the second prove that reset() dropped the head, and
    // that of the third that a report starts the decoder over.
    void startsOverAfterResetAndReport()
    {
        const Blocks blocks = gardenBlocks(gardenPassword);
        const Blocks head(blocks.begin(), blocks.end() - 3);
        // The last two codes and the guide code that closes the round.
        Blocks lastTwo(blocks.end() - 6, blocks.end());
        lastTwo.push_back(515);
        const auto feedAll = [](EspTouchDecoder& decoder, const Blocks& lengths) {
            std::optional<DecodedRequest> request;
            for (const int length : lengths)
                request = request ? request : decoder.feed(length);
            return request;
        };

        EspTouchDecoder kept;
        QVERIFY(!feedAll(kept, head));
        QVERIFY(feedAll(kept, lastTwo));

        EspTouchDecoder reset;
        QVERIFY(!feedAll(reset, head));
        reset.reset();
        QVERIFY(!feedAll(reset, lastTwo));

        EspTouchDecoder reported;
        QVERIFY(!feedAll(reported, head));
        QVERIFY(feedAll(reported, lastTwo));
        QVERIFY(!feedAll(reported, lastTwo));
    }

    // Feeds 300,000 random lengths to a single decoder, so that leftovers of one phase meet the
    // next. The phases go from any int, through lengths around the valid ranges, to groups shaped
    // like real codes, which get furthest into the decoder.
    void survivesArbitraryInput()
    {
        QRandomGenerator random(4711);
        EspTouchDecoder decoder;
        int reports = 0;
        for (int i = 0; i < 300000; ++i) {
            int length = 0;
            switch (i / 100000) {
            case 0: length = static_cast<int>(random.generate()); break;
            case 1: length = random.bounded(-10, 600); break;
            default:
                // Well-formed codes with random contents.
                length = i % 3 == 1 ? random.bounded(296, 424) : random.bounded(40, 296);
                break;
            }
            reports += decoder.feed(length).has_value();
        }
        // Random contents mustn't add up to a request, because the CRCs and the XOR code would all
        // have to fit. The fixed seed keeps the outcome the same from run to run.
        QCOMPARE(reports, 0);
    }
};

// The decoder is fed by plain calls, so these tests need neither an application object nor an
// event loop.
QTEST_APPLESS_MAIN(TestEspTouchDecoder)
#include "tst_esptouch_decoder.moc"
