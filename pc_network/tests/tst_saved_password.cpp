// Which keys the system hands over are offered, and reading a Windows WLAN profile: which network
// it is for, and whether it hands over a key the controller can use.
#include "saved_password.h"

#include <QtTest>

namespace {

// The three-argument form of arg() substitutes in one pass, so a percent sign inside an argument
// is not taken for a place marker. Nothing is escaped for XML: callers pass finished markup or
// text already escaped, such as "home &amp; garden". An empty sharedKey leaves the element out
// altogether.
QString profile(const QString& ssidElements, const QString& authentication,
                const QString& sharedKey)
{
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n"
               "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">"
               "<name>Profile</name><SSIDConfig>%1</SSIDConfig>"
               "<connectionType>ESS</connectionType><connectionMode>auto</connectionMode>"
               "<MSM><security><authEncryption><authentication>%2</authentication>"
               "<encryption>AES</encryption><useOneX>false</useOneX></authEncryption>%3"
               "</security></MSM></WLANProfile>")
        .arg(ssidElements, authentication, sharedKey);
}

// An empty argument omits its element, so a row can give the hex form, the name, or both, and can
// join two results to list two networks.
QString ssid(const QString& hex, const QString& name)
{
    QString element = QStringLiteral("<SSID>");
    if (!hex.isEmpty())
        element += QStringLiteral("<hex>%1</hex>").arg(hex);
    if (!name.isEmpty())
        element += QStringLiteral("<name>%1</name>").arg(name);
    return element + QStringLiteral("</SSID>");
}

QString key(const QString& type, const QString& isProtected, const QString& material)
{
    return QStringLiteral("<sharedKey><keyType>%1</keyType><protected>%2</protected>"
                          "<keyMaterial>%3</keyMaterial></sharedKey>")
        .arg(type, isProtected, material);
}

} // namespace

class TestSavedPassword : public QObject
{
    Q_OBJECT

private slots:
    // The rows probe both sides of each limit: 8 to 63 bytes of UTF-8 for a pass phrase, or
    // exactly 64 hex digits for a raw key. The rows with a forbidden character have an acceptable
    // length, so that only the character can be the cause of a refusal.
    void offerableKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("offered");
        QTest::newRow("8 characters") << QStringLiteral("12345678") << true;
        // 5 + 58 = 63 characters, the longest pass phrase.
        QTest::newRow("63 characters, spaces and signs")
            << QStringLiteral("a b~!") + QString(58, u'x') << true;
        // Length counts in bytes: 31 two-byte letters plus one x make 63 bytes in only 32
        // characters.
        QTest::newRow("UTF-8, 63 bytes") << QString(31, u'\u00e9') + u'x' << true;
        // The emoji is two UTF-16 units but one code point, so a check that looked at each unit
        // alone would wrongly refuse it.
        QTest::newRow("emoji: a surrogate pair") << QStringLiteral("key-\U0001F511-key") << true;
        // 22 + 42 = 64 digits, with both letter cases among them.
        QTest::newRow("64 hex digits")
            << QStringLiteral("0123456789abcdefABCDEF") + QString(42, u'0') << true;
        QTest::newRow("7 characters") << QStringLiteral("1234567") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("64 characters, not hex") << QString(63, u'0') + u'g' << false;
        // 32 characters would pass a count of characters, but they take 64 bytes and are not hex
        // digits.
        QTest::newRow("UTF-8, 64 bytes") << QString(32, u'\u00e9') << false;
        QTest::newRow("65 hex digits") << QString(65, u'a') << false;
        QTest::newRow("5 MB") << QString(5 * 1024 * 1024, u'a') << false;
        QTest::newRow("escape sequence") << QStringLiteral("pass\x1b[2Jword") << false;
        QTest::newRow("line break") << QStringLiteral("password\n") << false;
        QTest::newRow("tab") << QStringLiteral("pass\tword") << false;
        QTest::newRow("NUL") << QStringLiteral("password") + QChar(u'\0') << false;
        QTest::newRow("DEL") << QStringLiteral("password\x7f") << false;
        QTest::newRow("C1 control") << QStringLiteral("password\u0085") << false;
        QTest::newRow("right-to-left override") << QStringLiteral("pass\u202eword") << false;
        QTest::newRow("zero-width space") << QStringLiteral("pass\u200bword") << false;
        QTest::newRow("line separator") << QStringLiteral("pass\u2028word") << false;
        QTest::newRow("private use") << QStringLiteral("pass\ue000word") << false;
        // Half a pair has no UTF-8 encoding. Together with the next row this rules out a check
        // that merely looks for U+FFFD in the converted text, since a real U+FFFD has to be
        // accepted.
        QTest::newRow("lone surrogate") << QStringLiteral("password") + QChar(0xd83d) << false;
        QTest::newRow("U+FFFD as a character of its own")
            << QStringLiteral("password\ufffd") << true;
    }

    void offerableKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, offered);
        QCOMPARE(pc_network::isOfferableKey(key), offered);
    }

    void wlanProfile_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QList<QByteArray>>("ssids");
        // An empty optional means that no usable key was read, which is not the same as a key with
        // empty text.
        QTest::addColumn<std::optional<QString>>("key");
        using Key = std::optional<QString>;
        // The hex digits spell the same seven bytes as the name, so both forms agree here.
        const QString home = ssid("486F6D654E6574", "HomeNet");

        // The reader has to resolve the entity: the expected key holds a plain ampersand.
        QTest::newRow("WPA2 personal, clear pass phrase")
            << profile(home, "WPA2PSK", key("passPhrase", "false", "home &amp; garden"))
            << QList<QByteArray>{"HomeNet"} << Key("home & garden");
        QTest::newRow("WPA personal, raw 64-digit key")
            << profile(home, "WPAPSK", key("networkKey", "false", QString(64, 'a')))
            << QList<QByteArray>{"HomeNet"} << Key(QString(64, 'a'));
        // The reference stands for a tab, which XML allows, so the document still parses. Only the
        // key is dropped; the network stays listed.
        QTest::newRow("a key with a control character is none")
            << profile(home, "WPA2PSK", key("passPhrase", "false", "home&#x9;garden"))
            << QList<QByteArray>{"HomeNet"} << Key();
        // The material is 28 plain digits and would pass as a pass phrase by its length, so the
        // protected flag alone has to rule it out.
        QTest::newRow("protected key: never decrypted")
            << profile(home, "WPA2PSK", key("passPhrase", "true", "01DDF25F033CD89762091664FBEC"))
            << QList<QByteArray>{"HomeNet"} << Key();
        QTest::newRow("WPA3 personal") << profile(home, "WPA3SAE", key("passPhrase", "false", "x"))
                                       << QList<QByteArray>{"HomeNet"} << Key();
        QTest::newRow("enterprise")
            << profile(home, "WPA2", QString()) << QList<QByteArray>{"HomeNet"} << Key();
        QTest::newRow("open") << profile(home, "open", QString()) << QList<QByteArray>{"HomeNet"}
                              << Key();
        // The byte e9 alone is not valid UTF-8, while the name would encode as c3 a9. Network
        // names are therefore compared as raw bytes and never by way of text.
        QTest::newRow("the hex form wins: a name that is not UTF-8")
            << profile(ssid("436166e9", "Caf\u00e9"), "WPA2PSK",
                       key("passPhrase", "false", "cafe-pass"))
            << QList<QByteArray>{QByteArray::fromHex("436166e9")} << Key("cafe-pass");
        QTest::newRow("name only") << profile(ssid("", "Garten"), "WPA2PSK", QString())
                                   << QList<QByteArray>{"Garten"} << Key();
        // One network comes from its name and one from hex 42, the letter B; they are expected in
        // document order.
        QTest::newRow("two names") << profile(ssid("", "A") + ssid("42", ""), "WPA2PSK", QString())
                                   << QList<QByteArray>{"A", "B"} << Key();
    }

    void wlanProfile()
    {
        QFETCH(QString, xml);
        QFETCH(QList<QByteArray>, ssids);
        QFETCH(std::optional<QString>, key);
        const std::optional<pc_network::WlanProfileKey> read = pc_network::readWlanProfile(xml);
        // QVERIFY returns from the function on failure, so the optional is not dereferenced below
        // when nothing was read.
        QVERIFY(read);
        QCOMPARE(read->ssids, ssids);
        QCOMPARE(read->key, key);
    }

    void notAProfile_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("empty") << QString();
        // Well-formed XML is not enough; the document also has to be a WLAN profile.
        QTest::newRow("another document") << QStringLiteral("<html><body/></html>");
        // The 20 characters cut off are just the closing tags of MSM (6) and WLANProfile (14).
        // Network and key are complete by then, yet nothing may be returned from a document that
        // does not end properly.
        QTest::newRow("cut short")
            << profile(ssid("41", ""), "WPA2PSK", key("passPhrase", "false", "secret1234"))
                   .chopped(20);
    }

    void notAProfile()
    {
        QFETCH(QString, xml);
        QVERIFY(!pc_network::readWlanProfile(xml));
    }
};

// This main creates a QCoreApplication without a GUI. The moc file is included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSavedPassword)
#include "tst_saved_password.moc"
