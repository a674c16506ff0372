// Requests, responses and the error classes.
#include "exceptions.h"
#include "provisioning_request.h"
#include "provisioning_response.h"

#include <QtTest>

#include <algorithm>
#include <stdexcept>

using namespace wifi_enroll;

// Checks what a request accepts and stores, how a response prints and compares, and through which
// base classes an error can be caught. Qt Test runs each slot ending in _data before the slot of
// the same name, which then runs once per row and fetches the columns by name. The tests share no
// state, so their order does not matter. Failures are compared by their full message text, so
// rewording a message means changing the rows here too.
class TestValues : public QObject
{
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void storesUtf8BytesSigned();
    void responseText_data();
    void responseText();
    void equalityLooksAtBssidOnly();
    void bssidsAreEqualNeedsSixBytes_data();
    void bssidsAreEqualNeedsSixBytes();
    void errorTree();
};

void TestValues::validation_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("password");
    // An empty error column marks a row whose request must be accepted; otherwise it holds the
    // exact message expected.
    QTest::addColumn<QString>("error");

    const QString twoByte = QStringLiteral("\u00e9");
    QTest::newRow("empty ssid") << QString() << QString(8, 'p') << QString();
    QTest::newRow("ssid 32 bytes") << QString(32, 's') << QString(8, 'p') << QString();
    QTest::newRow("ssid 33 bytes")
        << QString(33, 's') << QString(8, 'p') << "SSID length is greater than 32";
    // Limits count UTF-8 bytes, not characters: 16 characters of two bytes each make exactly 32,
    // and the 17th in the next row makes 34.
    QTest::newRow("ssid 16 two-byte chars") << twoByte.repeated(16) << QString(8, 'p') << QString();
    QTest::newRow("ssid 17 two-byte chars")
        << twoByte.repeated(17) << QString(8, 'p') << "SSID length is greater than 32";
    QTest::newRow("password 7 bytes")
        << "garden" << QString(7, 'p') << "Minimum length of password is 8";
    QTest::newRow("password 8 bytes") << "garden" << QString(8, 'p') << QString();
    // The minimum counts bytes as well: four characters, but 8 bytes, so this is accepted.
    QTest::newRow("password 4 two-byte chars") << "garden" << twoByte.repeated(4) << QString();
    QTest::newRow("password 64 bytes") << "garden" << QString(64, 'p') << QString();
    QTest::newRow("password 65 bytes")
        << "garden" << QString(65, 'p') << "Password length is greater than 64";
    QTest::newRow("password 33 two-byte chars")
        << "garden" << twoByte.repeated(33) << "Password length is greater than 64";
    // Both values are out of range here, so the row pins which message wins.
    QTest::newRow("ssid checked first")
        << QString(40, 's') << QString(3, 'p') << "SSID length is greater than 32";
}

void TestValues::validation()
{
    QFETCH(QString, ssid);
    QFETCH(QString, password);
    QFETCH(QString, error);

    try {
        const ProvisioningRequest request = ProvisioningRequest::fromStrings(ssid, password);
        // Guards the direction the catch block cannot see: a request that should have been refused
        // but was built. An unexpected refusal fails below, where its message is compared with an
        // empty string.
        QVERIFY2(error.isEmpty(), "request accepted");
        QCOMPARE(request.ssid().size(), static_cast<std::size_t>(ssid.toUtf8().size()));
        QCOMPARE(request.password().size(), static_cast<std::size_t>(password.toUtf8().size()));
        // A request made from strings alone carries a BSSID of six zero bytes, which the checksum
        // of the wire format relies on.
        QCOMPARE(request.bssid(), std::vector<std::int8_t>(6, 0));
        QVERIFY(!request.reservedData());
        QVERIFY(!request.encryptionKey());
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

void TestValues::storesUtf8BytesSigned()
{
    const auto request = ProvisioningRequest::fromStrings(QStringLiteral("caf\u00e9"), "12345678");
    // The accented letter is 0xC3 0xA9 in UTF-8; as signed bytes these are 195 - 256 = -61 and 169
    // - 256 = -87.
    QCOMPARE(request.ssid(), (std::vector<std::int8_t>{99, 97, 102, -61, -87}));
}

void TestValues::responseText_data()
{
    QTest::addColumn<QByteArray>("bssid");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("bssidText");
    QTest::addColumn<QString>("addressText");
    QTest::addColumn<QString>("text");

    // The bytes 00, 0a and 01 show that each one prints as two lower-case digits with its leading
    // zero.
    const QByteArray bssid = QByteArray::fromHex("000aff1001ab");
    QTest::newRow("with address") << bssid << QByteArray::fromHex("c0a80132") << "00:0a:ff:10:01:ab"
                                  << "192.168.1.50"
                                  << "bssid=00:0a:ff:10:01:ab, ip=192.168.1.50";
    QTest::newRow("no address") << bssid << QByteArray() << "00:0a:ff:10:01:ab" << QString()
                                << "bssid=00:0a:ff:10:01:ab";
    QTest::newRow("zeros inside address") << QByteArray::fromHex("ffffffffffff")
                                          << QByteArray::fromHex("0a000007") << "ff:ff:ff:ff:ff:ff"
                                          << "10.0.0.7"
                                          << "bssid=ff:ff:ff:ff:ff:ff, ip=10.0.0.7";
}

void TestValues::responseText()
{
    QFETCH(QByteArray, bssid);
    QFETCH(QByteArray, address);
    QFETCH(QString, bssidText);
    QFETCH(QString, addressText);
    QFETCH(QString, text);

    ProvisioningResponse::Bssid bytes{};
    // Must come before the copy, which reads six bytes whatever the row holds.
    QCOMPARE(bssid.size(), static_cast<qsizetype>(bytes.size()));
    std::copy_n(bssid.constData(), bytes.size(), bytes.begin());
    ProvisioningResponse response(bytes);
    if (!address.isEmpty()) {
        QCOMPARE(address.size(), 4);
        // Plain char may be signed, so 0xc0 has to be cast to arrive as 192. The call returns a
        // new response, hence the assignment.
        response = response.withIpAddress(
            {static_cast<std::uint8_t>(address[0]), static_cast<std::uint8_t>(address[1]),
             static_cast<std::uint8_t>(address[2]), static_cast<std::uint8_t>(address[3])});
    }
    QCOMPARE(response.bssidText(), bssidText);
    QCOMPARE(response.ipAddressText().value_or(QString()), addressText);
    // Needed beside the line above, where value_or makes a missing address look the same as an
    // empty text.
    QCOMPARE(response.ipAddressText().has_value(), !address.isEmpty());
    QCOMPARE(response.toString(), text);
}

void TestValues::equalityLooksAtBssidOnly()
{
    const ProvisioningResponse withoutAddress({1, 2, 3, 4, 5, 6});
    const ProvisioningResponse withAddress = withoutAddress.withIpAddress({10, 0, 0, 7});
    QVERIFY(withAddress == withoutAddress);
    // Only the last byte differs, so a comparison that stops early would be noticed.
    QVERIFY(!(ProvisioningResponse({1, 2, 3, 4, 5, 7}) == withoutAddress));
}

void TestValues::bssidsAreEqualNeedsSixBytes_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::newRow("short left") << QByteArray(5, 1) << QByteArray(6, 1);
    QTest::newRow("short right") << QByteArray(6, 1) << QByteArray(5, 1);
    // Both sides have the same length and content, so agreeing with each other is not enough: the
    // length itself must be six.
    QTest::newRow("long") << QByteArray(7, 1) << QByteArray(7, 1);
}

void TestValues::bssidsAreEqualNeedsSixBytes()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    const std::vector<std::uint8_t> left(a.begin(), a.end());
    const std::vector<std::uint8_t> right(b.begin(), b.end());
    try {
        // The result is ignored because returning at all is the failure.
        ProvisioningResponse::bssidsAreEqual(left, right);
        QFAIL("no error");
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Invalid BSSID");
    }
}

void TestValues::errorTree()
{
    try {
        // Thrown as the derived class and caught by its base, so the test also fails if the
        // inheritance is broken.
        throw ProvisioningResponseAlreadyReceivedError(
            "Response (bssid=01:02:03:04:05:06) already received");
    } catch (const ProvisioningException& e) {
        QCOMPARE(e.message(), "Response (bssid=01:02:03:04:05:06) already received");
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
        QVERIFY(dynamic_cast<const WifiEnrollException*>(&e));
    }
}

QTEST_APPLESS_MAIN(TestValues)
#include "tst_values.moc"
