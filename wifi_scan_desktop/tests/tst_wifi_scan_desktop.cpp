// The scan client: what it makes of the scanner's answers, and which answers fail the scan.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "fake_wifi_scan_desktop_platform.h"
#include "wifi_scan_desktop.h"
#include "wifi_scan_desktop_channel.h"

using namespace wifi_scan_desktop;

namespace {

// The quotes keep an empty text, printed as "", apart from an absent one, printed as a bare -.
QString describe(const std::optional<QString>& text)
{
    return text ? u'"' + *text + u'"' : QStringLiteral("-");
}

QString describe(const std::optional<std::int64_t>& number)
{
    return number ? QString::number(*number) : QStringLiteral("-");
}

// One line per record, every field in order; "-" is an absent value.
QString describe(const WifiInfo& info)
{
    // The expected records in the tests depend on this order of twelve fields. The two flags,
    // third and eleventh, are plain booleans, so they print yes or no and never "-".
    return QStringList{describe(info.authAlgorithm),
                       describe(info.bssNetworkType),
                       info.connectable ? QStringLiteral("yes") : QStringLiteral("no"),
                       describe(info.defaultCipherAlgorithm),
                       describe(info.flags),
                       describe(info.numberOfBssid),
                       describe(info.numberOfPhyTypesSupported),
                       describe(info.profileName),
                       describe(info.rssi),
                       describe(info.ssid),
                       info.securityEnabled ? QStringLiteral("yes") : QStringLiteral("no"),
                       describe(info.signalQuality)}
        .join(u' ');
}

// What an element without any known key becomes: ten absent values, and both flags off rather than
// absent.
const QString emptyRecord = QStringLiteral("- - no - - - - - - - no -");

// The result of one scan in a form that QCOMPARE can print. Either records or failure is filled;
// both stay empty for a scan that found no networks.
struct Outcome
{
    QStringList records;
    QString failure; // the class of the error, empty on success
    QString printed;
};

// Waits for the scan without blocking the event loop that its conversion runs on.
bool finish(const QFuture<std::optional<QList<WifiInfo>>>& future, Outcome& outcome)
{
    // False means only that the time ran out. A scan that failed in time returns true, with the
    // error in the outcome, so callers must check failure as well.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 5000))
        return false;
    try {
        const std::optional<QList<WifiInfo>> networks = future.result();
        // A future that ends well but holds no list is not an exception, so it gets a name of its
        // own that no expected failure uses.
        if (!networks) {
            outcome.failure = QStringLiteral("absent list");
            return true;
        }
        for (const WifiInfo& info : *networks)
            outcome.records.append(describe(info));
    } catch (const GeneralException& error) {
        // Assigning the whole outcome also clears records. The handlers are tried from top to
        // bottom, so the one for std::exception has to stay last, or it would hide the class names
        // of the exceptions derived from it.
        outcome = {{}, QStringLiteral("GeneralException"), QString::fromUtf8(error.what())};
    } catch (const TypeError& error) {
        outcome = {{}, QStringLiteral("TypeError"), QString::fromUtf8(error.what())};
    } catch (const FormatException& error) {
        outcome = {{}, QStringLiteral("FormatException"), QString::fromUtf8(error.what())};
    } catch (const ChannelException& error) {
        outcome = {{}, QStringLiteral("ChannelException"), QString::fromUtf8(error.what())};
    } catch (const std::exception& error) {
        outcome = {{}, QStringLiteral("std::exception"), QString::fromUtf8(error.what())};
    }
    return true;
}

// Returns the raw text, not parsed JSON, because the fake instance hands it to the client as the
// scanner's answer.
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(WIFI_SCAN_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestWifiScanDesktop : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row too, so that no fake serves the next one.
    void cleanup() { WifiScanDesktopPlatform::setInstance(nullptr); }

    void answers_data();
    void answers();
    void integerForms_data();
    void integerForms();
    void oneBadElementFailsTheWholeList();
    void keysAreCheckedInTableOrder_data();
    void keysAreCheckedInTableOrder();
    void noValueIsAnUnknownError();
    void scannerErrorPassesUnchanged();
    void currentInstanceIsMadeOnceAsTheChannel();
    void droppedScanIsHarmlessWhenTheAnswerComesLate();
};

void TestWifiScanDesktop::answers_data()
{
    // The three columns are the scanner's text, the records in the form of describe(), and the
    // class of the expected error. Rows that fail expect no records.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("failure");

    const QString none;
    QTest::newRow("empty array") << "[]" << QStringList() << none;
    QTest::newRow("empty object") << "[{}]" << QStringList{emptyRecord} << none;
    QTest::newRow("null values are absent")
        << R"([{"SSID": null, "SignalQuality": null, "Connectable": null}])"
        << QStringList{emptyRecord} << none;
    // The first and third networks share their SSID but differ in flags and profile, and both must
    // survive. Quoted values such as "3" are texts, while bare ones such as 92 were parsed as
    // integers.
    QTest::newRow("windows answer, duplicates kept in order")
        << fixture(QStringLiteral("windows_answer.json"))
        << QStringList{R"("RSNA-PSK" "Infrastructure" yes "CCMP" "3" 2 3 "HomeNet" -54 "HomeNet" yes 92)",
                       R"("802.11-Open" "Infrastructure" yes "None" "0" 1 1 - -80 "Cafe Guest" no 40)",
                       R"("RSNA-PSK" "Infrastructure" yes "CCMP" "0" 2 3 - -54 "HomeNet" yes 92)"}
        << none;
    QTest::newRow("texts are not trimmed, empty stays empty")
        << R"([{"SSID": "  a b ", "ProfileName": ""}])"
        << QStringList{R"(- - no - - - - "" - "  a b " no -)"} << none;
    // Keys are matched by exact case: if "ssid" counted as "SSID", its number 7 would fail the
    // scan.
    QTest::newRow("unknown keys are ignored")
        << R"([{"SSID": "x", "Extra": 5, "ssid": 7}])"
        << QStringList{R"(- - no - - - - - - "x" no -)"} << none;
    // A flag with a wrong type, such as true or 1, is just off, whereas a wrong type in a text or
    // integer key fails the scan. Case and trailing space count, so "YES" and "Yes " are off too.
    QTest::newRow("flags only for exact Yes")
        << R"([{"Connectable": true, "SecurityEnabled": "yes"}, {"Connectable": "YES",
              "SecurityEnabled": "Yes "}, {"Connectable": "Yes", "SecurityEnabled": 1}])"
        << QStringList{emptyRecord, emptyRecord, R"(- - yes - - - - - - - no -)"} << none;
    // A string that is no integer costs only its own value: "abc" and "" become absent, while
    // "-67" in the same element is kept.
    QTest::newRow("integer strings that do not parse are absent")
        << R"([{"SignalQuality": "abc", "NumberOfBSSID": "", "RSSI": "-67"}])"
        << QStringList{R"(- - no - - - - - -67 - no -)"} << none;

    // Integers travel as JSON strings, so even a sensible 80 without quotes is a type error.
    QTest::newRow("number in an integer key")
        << R"([{"SignalQuality": 80}])" << QStringList() << "TypeError";
    QTest::newRow("number in a text key") << R"([{"SSID": 5}])" << QStringList() << "TypeError";
    QTest::newRow("boolean in a text key")
        << R"([{"ProfileName": true}])" << QStringList() << "TypeError";
    QTest::newRow("array in a text key") << R"([{"Flags": []}])" << QStringList() << "TypeError";
    QTest::newRow("object in an integer key")
        << R"([{"RSSI": {}}])" << QStringList() << "TypeError";
    // From here to the null element the text is valid JSON of the wrong shape, which is a
    // TypeError. The rows after that are not valid JSON at all, which is a FormatException.
    QTest::newRow("top-level object") << R"({"SSID": "x"})" << QStringList() << "TypeError";
    QTest::newRow("top-level null") << "null" << QStringList() << "TypeError";
    // The answer is a JSON string that contains brackets; it must not be unpacked and parsed a
    // second time.
    QTest::newRow("top-level string") << R"("[]")" << QStringList() << "TypeError";
    QTest::newRow("top-level number") << " 5 " << QStringList() << "TypeError";
    QTest::newRow("element not an object") << R"([{}, "x"])" << QStringList() << "TypeError";
    QTest::newRow("element null") << "[null]" << QStringList() << "TypeError";
    QTest::newRow("not JSON") << "SSID=x" << QStringList() << "FormatException";
    QTest::newRow("empty text") << "" << QStringList() << "FormatException";
    QTest::newRow("unterminated array")
        << R"([{"SSID": "x"})" << QStringList() << "FormatException";
    QTest::newRow("two values") << "[] []" << QStringList() << "FormatException";
    // It has one closing and one opening bracket, but in the wrong order, so counting brackets
    // would not reveal it.
    QTest::newRow("brackets that only close") << "],[" << QStringList() << "FormatException";
}

void TestWifiScanDesktop::answers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, records);
    QFETCH(QString, failure);

    WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answering(answer));
    Outcome outcome;
    QVERIFY(finish(WifiScanDesktop().getAvailableNetworks(), outcome));
    // Compared before the records, so that an unexpected error is reported by its class and not as
    // a missing record.
    QCOMPARE(outcome.failure, failure);
    QCOMPARE(outcome.records, records);
}

void TestWifiScanDesktop::integerForms_data()
{
    QTest::addColumn<QString>("text");
    // QtTest checks that the type streamed into a row is exactly the column's type, so the rows
    // spell out the optional instead of passing a plain 80.
    QTest::addColumn<std::optional<std::int64_t>>("value");

    const std::optional<std::int64_t> none;
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    QTest::newRow("decimal") << "80" << std::optional<std::int64_t>(80);
    QTest::newRow("leading zeros") << "007" << std::optional<std::int64_t>(7);
    QTest::newRow("negative") << "-60" << std::optional<std::int64_t>(-60);
    QTest::newRow("plus sign") << "+7" << std::optional<std::int64_t>(7);
    // White space is accepted around the number only; after the sign or between digits it makes
    // the text invalid, as later rows check.
    QTest::newRow("white space around") << " \t42\n " << std::optional<std::int64_t>(42);
    // 0x1F is 1 * 16 + 15 = 31.
    QTest::newRow("hex") << "0x1F" << std::optional<std::int64_t>(31);
    QTest::newRow("hex upper prefix") << "0X1f" << std::optional<std::int64_t>(31);
    QTest::newRow("negative hex") << "-0x10" << std::optional<std::int64_t>(-16);
    QTest::newRow("largest") << "9223372036854775807" << std::optional<std::int64_t>(max);
    QTest::newRow("smallest") << "-9223372036854775808" << std::optional<std::int64_t>(min);
    QTest::newRow("largest hex") << "0x7fffffffffffffff" << std::optional<std::int64_t>(max);
    // The digits stand for 2^63, one more than the largest positive value, so they fit only
    // together with the minus sign. The same digits without it are too large and give no value.
    QTest::newRow("smallest hex") << "-0x8000000000000000" << std::optional<std::int64_t>(min);
    QTest::newRow("one too large") << "9223372036854775808" << none;
    QTest::newRow("one too small") << "-9223372036854775809" << none;
    QTest::newRow("hex too large") << "0x8000000000000000" << none;
    QTest::newRow("far too large") << "123456789012345678901234567890" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("only white space") << "   " << none;
    QTest::newRow("letters") << "abc" << none;
    QTest::newRow("digits then letters") << "12abc" << none;
    QTest::newRow("decimal point") << "1.5" << none;
    QTest::newRow("exponent") << "1e3" << none;
    QTest::newRow("sign alone") << "-" << none;
    QTest::newRow("space after sign") << "- 5" << none;
    QTest::newRow("two signs") << "--5" << none;
    QTest::newRow("hex prefix alone") << "0x" << none;
    QTest::newRow("hex digits without prefix") << "1F" << none;
    QTest::newRow("space inside") << "1 2" << none;
    // U+0663 is a digit in Unicode, but only ASCII digits count.
    QTest::newRow("non-ASCII digits") << QStringLiteral("\u0663") << none;
}

void TestWifiScanDesktop::integerForms()
{
    QFETCH(QString, text);
    QFETCH(std::optional<std::int64_t>, value);

    QCOMPARE(parseInteger(text), value);
    // Through the answer too, in each of the four integer keys.
    const QJsonObject element{{QStringLiteral("NumberOfBSSID"), text},
                              {QStringLiteral("NumberOfPHYTypesSupported"), text},
                              {QStringLiteral("RSSI"), text},
                              {QStringLiteral("SignalQuality"), text}};
    // The document writer escapes the tab and line break of the white space row, so the text
    // reaches the parser unchanged.
    const QString answer = QString::fromUtf8(QJsonDocument(QJsonArray{element}).toJson());
    const QList<WifiInfo> networks = WifiScanDesktop::networksFromJson(answer);
    QCOMPARE(networks.size(), 1);
    QCOMPARE(networks[0].numberOfBssid, value);
    QCOMPARE(networks[0].numberOfPhyTypesSupported, value);
    QCOMPARE(networks[0].rssi, value);
    QCOMPARE(networks[0].signalQuality, value);
}

void TestWifiScanDesktop::oneBadElementFailsTheWholeList()
{
    QJsonArray elements;
    for (int i = 0; i < 100; ++i)
        elements.append(QJsonObject{{QStringLiteral("SSID"), QStringLiteral("net%1").arg(i)},
                                    {QStringLiteral("SignalQuality"), QString::number(i)}});
    // The bad element goes in after net56, so 57 good ones come before it and 43 after. None of
    // them may be delivered.
    elements.insert(57, QJsonObject{{QStringLiteral("SignalQuality"), 80}});
    WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answering(
        QString::fromUtf8(QJsonDocument(elements).toJson())));

    Outcome outcome;
    QVERIFY(finish(WifiScanDesktop().getAvailableNetworks(), outcome));
    QCOMPARE(outcome.failure, QStringLiteral("TypeError"));
    QVERIFY(outcome.records.isEmpty());
}

void TestWifiScanDesktop::keysAreCheckedInTableOrder_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reportedKey");

    // All three values have a wrong type, and the error must name the key that comes first in the
    // table, not the first one in the text.
    QTest::newRow("first key of the table first")
        << R"([{"SignalQuality": 1, "SSID": 2, "AuthAlgorithm": 3}])"
        << "AuthAlgorithm";
    // Text and integer keys share one order: the integer key is named although "SSID" stands
    // before it in the answer.
    QTest::newRow("integer key before a later text key") << R"([{"SSID": 2, "NumberOfBSSID": 3}])"
                                                         << "NumberOfBSSID";
    // Elements are converted one after the other, so a late key of the first element is reported
    // before an early key of the second.
    QTest::newRow("earlier element first") << R"([{"SignalQuality": 1}, {"AuthAlgorithm": 3}])"
                                           << "SignalQuality";
}

void TestWifiScanDesktop::keysAreCheckedInTableOrder()
{
    QFETCH(QString, answer);
    QFETCH(QString, reportedKey);

    WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answering(answer));
    Outcome outcome;
    QVERIFY(finish(WifiScanDesktop().getAvailableNetworks(), outcome));
    QCOMPARE(outcome.failure, QStringLiteral("TypeError"));
    // The quotes belong to the search: a bare SSID would also be found inside "NumberOfBSSID".
    QVERIFY2(outcome.printed.contains(u'"' + reportedKey + u'"'), qPrintable(outcome.printed));
}

void TestWifiScanDesktop::noValueIsAnUnknownError()
{
    WifiScanDesktopPlatform::setInstance(FakeWifiScanDesktopPlatform::answeringNoValue());
    const auto future = WifiScanDesktop().getAvailableNetworks();
    Outcome outcome;
    QVERIFY(finish(future, outcome));
    QCOMPARE(outcome.failure, QStringLiteral("GeneralException"));
    // what() carries the prefix "Exception: ", while message() below is the bare text.
    QCOMPARE(outcome.printed, QStringLiteral("Exception: Unknown error occurred"));
    try {
        // result() can be asked again after finish(), since the future keeps its exception and
        // rethrows it at each call.
        future.result();
    } catch (const GeneralException& error) {
        QCOMPARE(error.message(), QStringLiteral("Unknown error occurred"));
    }
}

// The client must keep the channel's error class, code and text, and not wrap them in its own
// GeneralException.
void TestWifiScanDesktop::scannerErrorPassesUnchanged()
{
    WifiScanDesktopPlatform::setInstance(
        FakeWifiScanDesktopPlatform::failing(QStringLiteral("WLAN service is not running")));
    Outcome outcome;
    QVERIFY(finish(WifiScanDesktop().getAvailableNetworks(), outcome));
    QCOMPARE(outcome.failure, QStringLiteral("ChannelException"));
    QCOMPARE(outcome.printed,
             QStringLiteral("ChannelException(error): WLAN service is not running"));
}

void TestWifiScanDesktop::currentInstanceIsMadeOnceAsTheChannel()
{
    // No instance is set at this point, so this call makes the default one. The second call must
    // return the same object, which is why addresses are compared.
    WifiScanDesktopPlatform& first = WifiScanDesktopPlatform::instance();
    QVERIFY(dynamic_cast<ChannelWifiScanDesktop*>(&first));
    QCOMPARE(&WifiScanDesktopPlatform::instance(), &first);

    const auto fake = FakeWifiScanDesktopPlatform::answering(QStringLiteral("[]"));
    WifiScanDesktopPlatform::setInstance(fake);
    // The test holds on to the fake to compare its address and to ask for its call count after the
    // scan. The count of 1 shows that the client went through the instance set here.
    QCOMPARE(&WifiScanDesktopPlatform::instance(), fake.get());
    Outcome outcome;
    QVERIFY(finish(WifiScanDesktop().getAvailableNetworks(), outcome));
    QCOMPARE(fake->callCount(), 1);
}

void TestWifiScanDesktop::droppedScanIsHarmlessWhenTheAnswerComesLate()
{
    const auto fake = FakeWifiScanDesktopPlatform::never();
    WifiScanDesktopPlatform::setInstance(fake);
    auto kept = WifiScanDesktop().getAvailableNetworks();
    WifiScanDesktop().getAvailableNetworks(); // dropped at once, as by a screen that closed
    // Dropping a future does not withdraw its request, so both still wait for an answer.
    QCOMPARE(fake->pendingCount(), 2);
    // Lets queued events run once, so that a future finishing too early would be noticed in the
    // next check.
    QTest::qWait(0);
    QVERIFY(!kept.isFinished());

    // The answer arrives when one of the two futures is already gone; the kept one must still get
    // its record.
    fake->answerPending(QStringLiteral(R"([{"SSID": "late"}])"));
    Outcome outcome;
    QVERIFY(finish(kept, outcome));
    QCOMPARE(outcome.records, QStringList{R"(- - no - - - - - - "late" no -)"});
}

// Creates a QCoreApplication, whose event loop finish() needs, without requiring a display.
QTEST_GUILESS_MAIN(TestWifiScanDesktop)
#include "tst_wifi_scan_desktop.moc"
