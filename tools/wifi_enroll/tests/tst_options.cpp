// wifi-enroll's option parsers, called in the test's process: what each command prints and
// returns for its help and for every option it refuses, and the options it hands its runner.
#include "command_options.h"

#include <QtTest>

using namespace wifi_enroll_cli;

// Lets addColumn and QFETCH carry this struct in a test table. The macro has to stand at global
// scope, outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(wifi_enroll_cli::ProvisionOptions)
Q_DECLARE_METATYPE(wifi_enroll_cli::FindOptions)

namespace {

// The command's end before running, absent when its options parsed.
std::optional<CommandExit> exitOf(const QStringList& arguments)
{
    // Each parser returns its own Parsed<Options>, so a generic lambda is needed to pull the
    // CommandExit out of whichever one ran.
    const auto exitIn = [](const auto& parsed) -> std::optional<CommandExit> {
        if (const auto* exit = std::get_if<CommandExit>(&parsed))
            return *exit;
        return std::nullopt;
    };
    const QString command = arguments.value(0);
    if (command == QLatin1String("provision"))
        return exitIn(parseProvisionOptions(arguments));
    if (command == QLatin1String("find"))
        return exitIn(parseFindOptions(arguments));
    if (command == QLatin1String("status"))
        return exitIn(parseStatusOptions(arguments));
    // Any other first argument, or an empty list, ends up here, so a row with a mistyped command
    // name would be judged against the scan parser.
    return exitIn(parseScanOptions(arguments));
}

// Compared in full with the first line of the help, so a change to a command's usage line has to
// be made here as well.
const QString provisionUsage = QStringLiteral(
    "Usage: wifi-enroll provision --ssid NAME [--timeout SECONDS] [--interface NAME] "
    "[--saved-password] [--use-2.4ghz] [--verbose]");
const QString findUsage = QStringLiteral("Usage: wifi-enroll find --bssid MAC [--interface NAME]");
const QString scanUsage = QStringLiteral("Usage: wifi-enroll scan [--json]");

// Provision's errors carry the tool's name alone, while those of find, status and scan add the
// command's name.
QString provisionError(const QString& message)
{
    return QStringLiteral("wifi-enroll: ") + message + u'\n';
}

QString findError(const QString& message)
{
    return QStringLiteral("wifi-enroll find: ") + message + u'\n';
}

// Takes the value as the message shows it, which for control characters is the escaped text and
// not the raw argument.
QString invalidTimeout(const QString& value)
{
    return provisionError(QStringLiteral("invalid time-out \"%1\"").arg(value));
}

// Text for a failed QVERIFY2: why the parser refused. It is empty when the options parsed, so the
// message can be built whatever the outcome.
template <typename Options>
QString refusal(const Parsed<Options>& parsed)
{
    const auto* exit = std::get_if<CommandExit>(&parsed);
    return exit ? exit->errors : QString();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data partner once for each row of
// that table. One table covers the refusals and help of all four commands through exitOf; the
// other slots call one parser each and look at the options it produced.
class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    // Refused: exit 2, nothing on standard output, the error line exactly. Help: exit 0, the
    // command's own usage line first, nothing on standard error.
    void commandEndsBeforeRunning_data()
    {
        // Every row must stream its values in the order and with the types of these columns, since
        // QFETCH looks them up by name and type.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // The whole of standard error when refused, the first line of the help otherwise.
        QTest::addColumn<QString>("printed");

        const QString ssidRequired = provisionError(
            QStringLiteral("--ssid is required; see \"wifi-enroll provision --help\""));
        QTest::newRow("provision: help")
            << QStringList{"provision", "--help"} << 0 << provisionUsage;
        // Help wins over problems that are refused on their own: here --ssid is missing and a
        // time-out of 0 is out of range, yet the exit code is 0.
        QTest::newRow("provision: -h needs no --ssid")
            << QStringList{"provision", "-h", "--timeout", "0"} << 0 << provisionUsage;
        QTest::newRow("provision: unknown option")
            << QStringList{"provision", "--ssid", "garden", "--colour", "red"} << 2
            << provisionError(QStringLiteral("Unknown option 'colour'."));
        // An unknown option is the exception: it is refused even though --help stands before it.
        QTest::newRow("provision: unknown option beats help")
            << QStringList{"provision", "--help", "--colour"} << 2
            << provisionError(QStringLiteral("Unknown option 'colour'."));
        QTest::newRow("provision: --ssid without its value")
            << QStringList{"provision", "--ssid"} << 2
            << provisionError(QStringLiteral("Missing value after '--ssid'."));
        QTest::newRow("provision: no --ssid") << QStringList{"provision"} << 2 << ssidRequired;
        // Without --ssid the missing option is reported and the stray argument is not mentioned.
        // The find command does it the other way round.
        QTest::newRow("provision: no --ssid, a stray argument")
            << QStringList{"provision", "garden"} << 2 << ssidRequired;
        // Only the first of several stray arguments is named.
        QTest::newRow("provision: stray argument")
            << QStringList{"provision", "--ssid", "garden", "extra", "more"} << 2
            << provisionError(QStringLiteral("unexpected argument \"extra\""));
        // The escape character and the newline come back as the visible texts \x1B and \x0A, so
        // the error stays on one line and carries no raw control character to the terminal.
        QTest::newRow("provision: stray argument escaped")
            << QStringList{"provision", "--ssid", "garden", QStringLiteral("a\x1b[2J\nb")} << 2
            << provisionError(QStringLiteral("unexpected argument \"a\\x1B[2J\\x0Ab\""));
        // Zero, negatives, trailing text and malformed numbers are refused, and so are "nan" and
        // "inf", which many number parsers accept. 1000000.001 lies just above the longest
        // time-out of 1e6 seconds. "-5" has to be quoted back as the value of --timeout, not taken
        // for an option.
        for (const char* value : {"0", "-5", "-0.5", "0.0", "ten", "", "5s", "nan", "inf", "1e6.5",
                                  "1000000.001", "1e300"}) {
            // addRow formats the name like printf, which gives every value in the loop a row name
            // of its own.
            QTest::addRow("provision: --timeout \"%s\"", value)
                << QStringList{"provision", "--ssid", "garden", "--timeout", value} << 2
                << invalidTimeout(QString::fromLatin1(value));
        }
        // Kept out of the loop because the expected text differs from the argument: the raw escape
        // character is shown as \x1B.
        QTest::newRow("provision: --timeout escaped")
            << QStringList{"provision", "--ssid", "garden", "--timeout", QStringLiteral("5\x1b")}
            << 2 << invalidTimeout(QStringLiteral("5\\x1B"));

        const QString bssidRequired =
            findError(QStringLiteral("--bssid is required; see \"wifi-enroll find --help\""));
        QTest::newRow("find: help") << QStringList{"find", "-h"} << 0 << findUsage;
        QTest::newRow("find: unknown option")
            << QStringList{"find", "--bssid", "02:5a:e1:00:01:37", "--ssid", "x"} << 2
            << findError(QStringLiteral("Unknown option 'ssid'."));
        QTest::newRow("find: no --bssid")
            << QStringList{"find", "--interface", "eth0"} << 2 << bssidRequired;
        // The stray argument is reported first here, although --bssid is missing too.
        QTest::newRow("find: stray argument before a missing --bssid")
            << QStringList{"find", "extra"} << 2
            << findError(QStringLiteral("unexpected argument \"extra\""));
        // Five groups, seven groups, a group that is not hexadecimal, colons mixed with a dash,
        // nothing, and a plain word. Dashes alone are accepted, as the findOptions table shows.
        for (const char* value : {"02:5a:e1:00:01", "02:5a:e1:00:01:37:00", "02:5a:e1:00:01:zz",
                                  "02:5a:e1-00:01:37", "", "garden"}) {
            QTest::addRow("find: --bssid \"%s\"", value)
                << QStringList{"find", "--bssid", value} << 2
                << findError(
                       QStringLiteral("invalid BSSID \"%1\"").arg(QString::fromLatin1(value)));
        }
        QTest::newRow("status: invalid --bssid")
            << QStringList{"status", "--bssid", QStringLiteral("\u202e02:5a")} << 2
            << QStringLiteral("wifi-enroll status: invalid BSSID \"\\u{202E}02:5a\"\n");
        QTest::newRow("status: stray argument")
            << QStringList{"status", "192.168.1.2"} << 2
            << QStringLiteral("wifi-enroll status: unexpected argument \"192.168.1.2\"\n");
        QTest::newRow("find: --bssid escaped")
            << QStringList{"find", "--bssid", QStringLiteral("\u202e02:5a")} << 2
            << findError(QStringLiteral("invalid BSSID \"\\u{202E}02:5a\""));

        // The full text is needed because scan, unlike the other commands, prints its help after
        // the error line, and a refusal is compared with the whole of standard error.
        const QString scanHelp =
            scanUsage
            + QStringLiteral("\nLists the wireless networks that this computer sees: SSID, signal "
                             "quality (0-100) "
                             "and\nsecurity, in the order the operating system reports them.\n\n"
                             "  --json   print the scanner's answer, a JSON array, unchanged\n"
                             "  --help   print this text\n");
        QTest::newRow("scan: help") << QStringList{"scan", "--json", "--help"} << 0 << scanUsage;
        QTest::newRow("scan: unknown argument")
            << QStringList{"scan", "--jsn"} << 2
            << QStringLiteral("wifi-enroll scan: unknown argument \"--jsn\"\n\n") + scanHelp;
        // The bad argument comes before --help and wins. The row says nothing about the opposite
        // order.
        QTest::newRow("scan: unknown argument escaped, before help")
            << QStringList{"scan", QStringLiteral("\x07"), "--help"} << 2
            << QStringLiteral("wifi-enroll scan: unknown argument \"\\x07\"\n\n") + scanHelp;
    }

    void commandEndsBeforeRunning()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);

        const std::optional<CommandExit> exit = exitOf(arguments);
        // Has to come before the first use of exit: a failed QVERIFY2 leaves the slot, so an empty
        // optional is not dereferenced below.
        QVERIFY2(exit, "the options parsed");
        QCOMPARE(exit->exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(exit->errors, QString());
            // Only the text before the first newline is compared, so the rest of the help can be
            // reworded without touching these rows.
            QCOMPARE(exit->output.section(u'\n', 0, 0), printed);
            QVERIFY(exit->output.endsWith(u'\n'));
        } else {
            QCOMPARE(exit->output, QString());
            QCOMPARE(exit->errors, printed);
        }
    }

    void provisionOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ProvisionOptions>("expected");

        // The fields are filled by position: ssid, timeoutMs, interfaceName, verbose,
        // savedPassword, use24GHz. Trailing ones left out keep their defaults, and a field
        // inserted in the middle would shift the values in all these rows.
        QTest::newRow("only --ssid")
            << QStringList{"provision", "--ssid", "garden"}
            << ProvisionOptions{"garden", std::nullopt, std::nullopt, false};
        // An empty name is the request's to judge, after the adapter and the password.
        QTest::newRow("everything")
            << QStringList{"provision", "--verbose", "--ssid=", "--interface",
                           "wlan0",     "--timeout", "1.5"}
            << ProvisionOptions{QString(), 1500, QStringLiteral("wlan0"), true};
        // The upper bound itself is accepted, in exponent notation: 1e6 seconds times 1000 is
        // 1'000'000'000 ms, which still fits a 32-bit signed integer.
        QTest::newRow("longest time-out")
            << QStringList{"provision", "--ssid", "garden", "--timeout", "1e6"}
            << ProvisionOptions{"garden", 1'000'000'000, std::nullopt, false};
        // 0.0025 s is 2.5 ms and becomes 3; cutting off the fraction would give 2.
        QTest::newRow("time-out rounded to the millisecond")
            << QStringList{"provision", "--ssid", "garden", "--timeout", "0.0025"}
            << ProvisionOptions{"garden", 3, std::nullopt, false};
        QTest::newRow("the last --ssid counts")
            << QStringList{"provision", "--ssid", "first", "--ssid", "second"}
            << ProvisionOptions{"second", std::nullopt, std::nullopt, false};
        QTest::newRow("the saved password")
            << QStringList{"provision", "--ssid", "garden", "--saved-password"}
            << ProvisionOptions{"garden", std::nullopt, std::nullopt, false, true};
        QTest::newRow("the 2.4 GHz band for this run")
            << QStringList{"provision", "--use-2.4ghz", "--ssid", "garden"}
            << ProvisionOptions{"garden", std::nullopt, std::nullopt, false, false, true};
    }

    void provisionOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ProvisionOptions, expected);

        const Parsed<ProvisionOptions> parsed = parseProvisionOptions(arguments);
        // std::get throws when the variant holds the other alternative, so this check comes first
        // and shows the refusal's text instead.
        QVERIFY2(std::holds_alternative<ProvisionOptions>(parsed), qPrintable(refusal(parsed)));
        const ProvisionOptions& options = std::get<ProvisionOptions>(parsed);
        // Compared one by one so that a failure names the field. A new field goes unchecked until
        // it gets a line here.
        QCOMPARE(options.ssid, expected.ssid);
        QCOMPARE(options.timeoutMs, expected.timeoutMs);
        QCOMPARE(options.interfaceName, expected.interfaceName);
        QCOMPARE(options.verbose, expected.verbose);
        QCOMPARE(options.savedPassword, expected.savedPassword);
        QCOMPARE(options.use24GHz, expected.use24GHz);
    }

    void findOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<FindOptions>("expected");

        // Both rows expect these same six bytes, so neither the separator nor the case of the
        // digits may change the result.
        const pc_network::MacAddress mac{0x02, 0x5a, 0xe1, 0x00, 0x01, 0x37};
        QTest::newRow("colons") << QStringList{"find", "--bssid", "02:5a:e1:00:01:37"}
                                << FindOptions{mac, std::nullopt};
        QTest::newRow("dashes, upper case, an adapter")
            << QStringList{"find", "--interface", "eth0", "--bssid", "02-5A-E1-00-01-37"}
            << FindOptions{mac, QStringLiteral("eth0")};
    }

    void findOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(FindOptions, expected);

        const Parsed<FindOptions> parsed = parseFindOptions(arguments);
        QVERIFY2(std::holds_alternative<FindOptions>(parsed), qPrintable(refusal(parsed)));
        const FindOptions& options = std::get<FindOptions>(parsed);
        QVERIFY(options.bssid == expected.bssid);
        QCOMPARE(options.interfaceName, expected.interfaceName);
    }

    void statusOptions()
    {
        // No option is required for status: the bare command yields the defaults. A refusal would
        // make std::get throw here, without showing the error text.
        QVERIFY(std::get<StatusOptions>(parseStatusOptions({"status"})) == StatusOptions{});
        const pc_network::MacAddress mac{0x02, 0x5a, 0xe1, 0x00, 0x01, 0x37};
        const StatusOptions all{QStringLiteral("192.168.60.77"), mac, QStringLiteral("eth0"), true};
        QVERIFY(std::get<StatusOptions>(
                    parseStatusOptions({"status", "--ip", "192.168.60.77", "--bssid",
                                        "02:5a:e1:00:01:37", "--interface", "eth0", "--find"}))
                == all);
    }

    void scanOptions()
    {
        QVERIFY(std::get<ScanOptions>(parseScanOptions({"scan"})) == ScanOptions{false});
        QVERIFY(std::get<ScanOptions>(parseScanOptions({"scan", "--json"})) == ScanOptions{true});
    }
};

// Creates a QCoreApplication only, so the test needs no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
