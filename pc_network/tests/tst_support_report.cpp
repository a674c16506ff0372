// The support report's sections, outside text kept on its line, and secrets left out in every
// form wherever they were placed.
#include "support_report.h"

#include <QUrl>
#include <QtTest>

using namespace pc_network;

namespace {

// The address is a number in host byte order; the prefix length is fixed at 24, which the expected
// texts show as /24.
Adapter adapter(const QString& name, const QString& displayName, int index, LinkType link,
                std::uint32_t address)
{
    Adapter result;
    result.name = name;
    result.displayName = displayName;
    result.index = index;
    result.link = link;
    result.up = true;
    result.ipv4 = {{address, 24}};
    return result;
}

// Fills each section of the report. Tests that change single fields start from this, so a change
// here also has to fit the texts in everySectionWithItsValues().
SupportReportInputs fullInputs()
{
    SupportReportInputs inputs;
    inputs.version = QStringLiteral("1.0.0");
    inputs.operatingSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel linux 6.1.0");
    inputs.qtVersion = QStringLiteral("6.4.2");
    NetworkSnapshot snapshot;
    // Marks the snapshot as really taken, as opposed to one that holds only default values.
    snapshot.read = true;
    WifiLink wifi;
    wifi.adapter = adapter("wlan0", "wlan0", 3, LinkType::wifi, 0xC0A80114);
    wifi.connected = true;
    wifi.ssid = "Garden-WiFi";
    wifi.frequencyMHz = 5180;
    snapshot.wifi = wifi;
    // A different adapter from the WiFi one, with a display name that differs from its name, so
    // the report has to show both names.
    snapshot.limitedBroadcastAdapter =
        adapter("eth0", "Ethernet 2", 2, LinkType::wired, 0x0A000005);
    snapshot.vpns = {QStringLiteral("Office VPN")};
    inputs.network = snapshot;
    inputs.storedAddress = QStringLiteral("192.168.1.57");
    inputs.storedBssid = QStringLiteral("24:0a:c4:5e:71:a2");
    SetupAttempt attempt;
    attempt.ssid = QStringLiteral("Garden-WiFi");
    // Given in UTC, so the expected text ends in Z and does not depend on the time zone of the
    // machine running the test.
    attempt.started = QDateTime(QDate(2026, 5, 4), QTime(9, 30, 12), Qt::UTC);
    // 48,260 ms is expected as 48.3 s, rounded to a tenth.
    attempt.durationMs = 48'260;
    attempt.outcome = QStringLiteral("stopped by the user");
    attempt.adapter = QStringLiteral("wlan0");
    attempt.reason = QStringLiteral("held to the WiFi adapter");
    attempt.newDevicesOffered = {QStringLiteral("192.168.1.57"), QStringLiteral("192.168.1.60")};
    // The colour code is there on purpose: in a cause it has to come out escaped, whereas in
    // diagnostics lines colour codes are removed.
    attempt.causesShown = {QStringLiteral("The controller is not in Setup Mode\x1b[31m")};
    attempt.waitEnded = QStringLiteral("Stop");
    inputs.lastAttempt = attempt;
    inputs.diagnostics = QStringList{QStringLiteral("first line"), QStringLiteral("second line")};
    return inputs;
}

} // namespace

class TestSupportReport : public QObject
{
    Q_OBJECT

private slots:
    void everySectionWithItsValues()
    {
        const QString report = supportReport(fullInputs());
        // These are fragments to be found anywhere in the report, so some stop short of the line's
        // end, such as the operating system. Those with line breaks also fix the indentation.
        const QStringList expected{
            "App: 1.0.0",
            "Qt: 6.4.2",
            "Operating system: Debian GNU/Linux 12",
            "WiFi adapter: wlan0, index 3, WiFi, up, IPv4: 192.168.1.20/24",
            "WiFi network: \"Garden-WiFi\", 5180 MHz (5 GHz)",
            "Broadcast leaves through: eth0 (\"Ethernet 2\"), index 2, wired, up, IPv4: "
            "10.0.0.5/24",
            "VPNs up: \"Office VPN\"",
            "Findings:",
            "Address: \"192.168.1.57\"",
            "BSSID: \"24:0a:c4:5e:71:a2\"",
            "Network: \"Garden-WiFi\"",
            "Started: 2026-05-04T09:30:12Z",
            "Duration: 48.3 s",
            "Outcome: stopped by the user",
            "Broadcast adapter: wlan0",
            "Reason: held to the WiFi adapter",
            "New devices offered: 192.168.1.57, 192.168.1.60",
            "Causes shown:\n    - The controller is not in Setup Mode\\x1B[31m\n",
            "Wait ended by: Stop",
            "  first line\n  second line\n",
        };
        for (const QString& part : expected)
            QVERIFY2(report.contains(part), qPrintable(part + "\n---\n" + report));
        // The sections in their order.
        const QStringList titles{"Version", "This PC's network", "Stored controller", "Last setup",
                                 "Diagnostics (the latest 50 lines)"};
        // Each search starts where the previous title was found, so a title out of order gives -1
        // and fails. The line breaks around the title make it match only as a whole line, not as a
        // word inside a value.
        qsizetype at = 0;
        for (const QString& title : titles) {
            const qsizetype found = report.indexOf("\n" + title + "\n", at);
            QVERIFY2(found > at, qPrintable(title));
            at = found;
        }
    }

    void nothingKnown()
    {
        SupportReportInputs inputs;
        // Not knowing about an attempt and knowing that there was none are different statements:
        // "Not known here" now, "None" once the flag is set below.
        inputs.attemptKnown = false;
        const QString report = supportReport(inputs);
        QVERIFY(report.contains("This PC's network\n  Not read\n"));
        QVERIFY(report.contains("Address: none\n  BSSID: none\n"));
        QVERIFY(report.contains("Last setup\n  Not known here"));
        // Diagnostics that were never supplied get a pointer to the app's own report.
        QVERIFY(report.contains("the app's own report shows them"));
        inputs.attemptKnown = true;
        // An empty list means that diagnostics were supplied but hold no lines, so the section
        // says "None".
        inputs.diagnostics = QStringList{};
        const QString empty = supportReport(inputs);
        QVERIFY(empty.contains("Last setup\n  None\n"));
        QVERIFY(empty.contains("lines)\n  None\n"));
    }

    void onlyTheLatestDiagnosticsLines()
    {
        SupportReportInputs inputs;
        QStringList lines;
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("line %1 end").arg(i);
        inputs.diagnostics = lines;
        const QString report = supportReport(inputs);
        QVERIFY(!report.contains("line 10 end"));
        QVERIFY(report.contains("line 11 end"));
        QVERIFY(report.contains("line 60 end"));
    }

    // A neighbour names their network: nothing in it may start a line of its own or reach a
    // terminal as a control sequence.
    void outsideTextStaysOnItsLine()
    {
        SupportReportInputs inputs = fullInputs();
        // The text combines a line break followed by a forged version line, a sequence that clears
        // a terminal and a right-to-left override.
        const QString hostile = QStringLiteral("Evil\nApp: 9.9.9\x1b[2J\u202e");
        // The network name is stored as bytes, so the text goes in as UTF-8 and the report has to
        // decode it before escaping.
        inputs.network->wifi->ssid = hostile.toUtf8();
        inputs.network->vpns = {hostile};
        inputs.storedAddress = hostile;
        inputs.lastAttempt->ssid = hostile;
        inputs.lastAttempt->outcome = hostile;
        inputs.diagnostics = QStringList{hostile};
        const QString report = supportReport(inputs);
        QVERIFY(!report.contains(QChar(0x1b)));
        QVERIFY(!report.contains(QChar(0x202e)));
        QCOMPARE(report.count("\n  App: "), 1);
        QVERIFY(report.contains("Evil\\x0AApp: 9.9.9\\x1B[2J\\u{202E}"));
    }

    // The library colours its log lines for a terminal; the report is read in mail and tickets.
    // Only the colours go: other control sequences stay visible, escaped.
    void diagnosticsWithoutColourCodes()
    {
        SupportReportInputs inputs;
        // The second entry has a line break with a colour code right after it: the code goes and
        // the break stays as \x0A. The third mixes a clear-screen sequence, which is kept in
        // escaped form, with a colour code of two parameters and one of none, which are both
        // removed.
        inputs.diagnostics = QStringList{
            QStringLiteral(
                "\x1b[32m[09:30:12.004] [wifi_enroll] [INFO] Provisioning started\x1b[0m"),
            QStringLiteral(
                "\x1b[31m[09:30:13.000] [wifi_enroll] [ERROR] failed\n\x1b[31m[exception] "
                "boom\x1b[0m"),
            QStringLiteral("a name with \x1b[2J in it, and \x1b[1;33mbold yellow\x1b[m"),
        };
        const QString report = supportReport(inputs);
        QVERIFY2(report.contains("\n  [09:30:12.004] [wifi_enroll] [INFO] Provisioning started\n"),
                 qPrintable(report));
        QVERIFY(report.contains("[ERROR] failed\\x0A[exception] boom\n"));
        QVERIFY(report.contains("a name with \\x1B[2J in it, and bold yellow\n"));
        QVERIFY(!report.contains(QChar(0x1b)));
        // Dropping only the escape byte would leave the remainder of the code readable in the
        // line, which this check and the next one catch.
        QVERIFY(!report.contains("[32m"));
        QVERIFY(!report.contains("[0m"));
    }

    void secretsLeftOutInEveryForm_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("typed password") << QStringLiteral("correct horse battery");
        // Made of hex digits already, so its hex form is the hex of those characters: the digit 4
        // becomes 34.
        QTest::newRow("saved key (hex PSK)")
            << QStringLiteral("4f2a9c0d1e7b3a5f6c8d9e0a1b2c3d4e5f60718293a4b5c6d7e8f9012345678");
        // The report escapes such characters, so a search for the raw secret made after the
        // escaping would no longer find it.
        QTest::newRow("password with controls") << QStringLiteral("pa\tss\x1bword\u202e!");
        // Here the percent-encoded form differs from the plain one at each symbol: the ampersand
        // becomes %26 and the space %20.
        QTest::newRow("password with symbols") << QStringLiteral("p&ss w%rd/+=?");
    }

    // Placed in every source the report takes text from; whichever form a line carried it in.
    void secretsLeftOutInEveryForm()
    {
        QFETCH(QString, secret);
        const QByteArray utf8 = secret.toUtf8();
        // The order matters because the fields below pick forms by index: 1 is percent-encoded, 2
        // is lower-case hex and 4 is Base64.
        const QStringList forms{
            secret,
            QString::fromLatin1(QUrl::toPercentEncoding(secret)),
            QString::fromLatin1(utf8.toHex()),
            QString::fromLatin1(utf8.toHex()).toUpper(),
            QString::fromLatin1(utf8.toBase64()),
        };
        SupportReportInputs inputs = fullInputs();
        inputs.network->wifi->ssid = utf8;
        inputs.network->vpns = std::vector<QString>(forms.cbegin(), forms.cend());
        inputs.storedAddress = secret;
        inputs.storedBssid = forms.at(2);
        inputs.lastAttempt->ssid = secret;
        inputs.lastAttempt->reason = forms.at(1);
        inputs.lastAttempt->outcome = forms.at(4);
        QStringList lines;
        // Each form sits in the middle of a line, so the text around it can show that only the
        // secret itself was taken out.
        for (const QString& form : forms)
            lines << QStringLiteral("Provisioning with password=") + form + QStringLiteral(" now");
        inputs.diagnostics = lines;
        // Only the plain secret is handed over; the report has to work out the other forms by
        // itself.
        inputs.secrets = {secret};

        const QString report = supportReport(inputs);
        // Ignoring case makes the check stricter: a form that survived with its letters in another
        // case is found too.
        for (const QString& form : forms)
            QVERIFY2(!report.contains(form, Qt::CaseInsensitive), qPrintable(report));
        QVERIFY(!report.contains(QString::fromLatin1(utf8.toHex()), Qt::CaseInsensitive));
        // The words before and after have to survive, so hiding the secret must not swallow the
        // line. The version below shows likewise that unrelated text is left alone.
        QVERIFY(report.contains("Provisioning with password=[hidden] now"));
        QVERIFY(report.contains("App: 1.0.0"));
    }
};

// No application object is created here, so building the report must work without one, and without
// an event loop.
QTEST_APPLESS_MAIN(TestSupportReport)
#include "tst_support_report.moc"
