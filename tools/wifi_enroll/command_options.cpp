// The option parsers of wifi-enroll's commands: QCommandLineParser for provision and find, a
// plain loop for scan's one switch. The texts and their order of checks are the tool's own.
#include "command_options.h"

#include "console_text.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace wifi_enroll_cli {

namespace {

// Keeps the time-out in an int of milliseconds.
constexpr double maxTimeoutSeconds = 1e6;

// Decoded with fromLatin1, so the text has to stay in ASCII: a UTF-8 character beyond it would
// show as several wrong ones. The exit codes, byte limits and the 20 s stand here as plain words,
// so changing such a value in the code means changing it here too.
const char provisionDescription[] =
    "Broadcasts the network name and password with ESP-Touch until a ZEL RM318 controller in\n"
    "Setup Mode answers, then prints the answer on standard output as\n"
    "  bssid=aa:bb:cc:dd:ee:ff, ip=A.B.C.D\n"
    "(\", ip=...\" only when the controller sends its address) and exits.\n"
    "\n"
    "The password is read from the first line of standard input; typing is not echoed when\n"
    "standard input is a terminal. The library's log lines go to standard error; --verbose adds\n"
    "its debug lines (the request's SSID and BSSID bytes, the socket set-up, the way the\n"
    "broadcast leaves), never the password. With --saved-password the password is the one this\n"
    "computer keeps for that network (NetworkManager's saved connection, or the Windows WLAN\n"
    "profile, with a WPA/WPA2 personal key handed over without a prompt), never printed.\n"
    "\n"
    "With --use-2.4ghz, when the WiFi adapter is connected on 5 or 6 GHz and hears a 2.4 GHz\n"
    "access point of the same network, the system is asked to move it there before the\n"
    "broadcast (the same saved connection, nothing of it changed; at most 20 s wait). One line\n"
    "says whether it moved and why not; the broadcast is sent either way. When the tool ends\n"
    "(an answer, the time-out, an error, Ctrl+C or SIGTERM) a moved adapter is handed back to\n"
    "the system's own choice of access point.\n"
    "\n"
    "Each datagram is sent through the connected WiFi adapter, or, when this computer names no\n"
    "WiFi connection, through its only network adapter that is up; never through a VPN,\n"
    "tunnel or point-to-point link. When that cannot be decided, nothing is sent and the reason\n"
    "is printed; --interface names the adapter by hand.\n"
    "\n"
    "Exit status: 0 when a controller answered, 1 when provisioning could not start, failed or\n"
    "timed out, 2 for a refused request (SSID over 32 bytes, password not 8 to 64 bytes), bad\n"
    "options, an unknown adapter, no adapter the broadcast may leave through, or no saved\n"
    "password for --saved-password; 130 or 143 when SIGINT or SIGTERM stopped it after a\n"
    "move to 2.4 GHz (it hands back first).";

// The codes match those of runFind: when no adapter can be chosen from the default route the
// command ends with 1, like a search without a result, while an --interface that is unknown or
// refused counts as a bad option and ends with 2.
const char findDescription[] =
    "Looks for the controller with that hardware address (the BSSID of its answer to the\n"
    "guided setup) on the local network: in the system's neighbour table, and when it is not\n"
    "there, by sending one small datagram to each address of the adapter's subnet (at most the\n"
    "/22 around this computer) so that the system resolves them. An address that holds the\n"
    "BSSID counts once a web server answers there. Prints the address on standard output.\n"
    "Nothing is sent through a VPN, a point-to-point or a loopback adapter: when the default\n"
    "route leads through one, the WiFi adapter or the only other network adapter is searched.\n"
    "\n"
    "Exit status: 0 when found, 1 when not found or refused, 2 for bad options.";

// The text promises a fallback to the stored values. parseStatusOptions does its part by leaving a
// value that was not given absent instead of empty.
const char statusDescription[] =
    "Says whether the controller answers at its address, as the app's home screen does: an HTTP\n"
    "request to the address (any status line counts, within 2 s) and, when the BSSID is known,\n"
    "the neighbour table's hardware address for it, which tells the controller from another\n"
    "device that now holds the address; without a BSSID an answer is only \"a web page\". What\n"
    "--ip and --bssid do not replace is read from the app's preference file, which is never\n"
    "written. Nothing is sent through a VPN. With --find, a controller that does not answer is\n"
    "searched for by its BSSID, as `find` does, and the new address printed (not stored).\n"
    "\n"
    "Exit status: 0 when the controller answers (with --find: or was found), 1 when another\n"
    "device, only a web page or nothing answers, 2 for bad options or no stored address.";

// A complete text with its own last newline, because scan has no QCommandLineParser to add an
// option list. It is printed as it stands for --help and appended to a refusal, so a new switch
// needs a line here as well as a branch in parseScanOptions.
const char scanUsage[] =
    "Usage: wifi-enroll scan [--json]\n"
    "Lists the wireless networks that this computer sees: SSID, signal quality (0-100) and\n"
    "security, in the order the operating system reports them.\n"
    "\n"
    "  --json   print the scanner's answer, a JSON array, unchanged\n"
    "  --help   print this text\n";

const char reportUsage[] =
    "Usage: wifi-enroll report\n"
    "Prints the support report that the app's Settings screen copies: the version, this PC's\n"
    "network, the controller address and BSSID that the app has stored (read, never changed).\n"
    "The app's last setup and its diagnostics lines are only in the app's own report.\n"
    "\n"
    "  --help   print this text\n";

// Makes -h and --help an ordinary option. parse() only records it, so each parser keeps the
// returned object, asks isSet for it and has help() build the text.
QCommandLineOption makeHelpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Shows this help."));
}

// Cuts off the first line of Qt's text and puts usage in its place. mid() starts at the newline,
// not after it, so usage must come without one: "Usage: tool [options]\nText" becomes usage +
// "\nText". The options must have been added before, since helpText lists only those the parser
// knows.
CommandExit help(const QCommandLineParser& parser, const QString& usage)
{
    // Qt's usage line names the program path; a command's usage reads better.
    const QString text = parser.helpText();
    return {exitHelp, usage + text.mid(text.indexOf(QLatin1Char('\n'))), {}};
}

// Leaves the text for standard output empty, so a script that reads the result gets nothing on a
// refusal. The line is passed on unchanged and must therefore arrive escaped and with its newline.
CommandExit refused(const QString& errorLine)
{
    return {exitBadOptions, {}, errorLine};
}

// Asks isSet first because value() gives an empty string both for an option that is missing and
// for one written as "--interface=". The first becomes an absent value here, the second a present
// but empty one. When an option is repeated, Qt returns its last value.
std::optional<QString> valueIfSet(const QCommandLineParser& parser,
                                  const QCommandLineOption& option)
{
    return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
}

} // namespace

// Takes the message raw and escapes it here, so a caller that escaped it too would have it done
// twice. The newline is added after the escaping, which keeps it a real line break.
QString provisionErrorLine(const QString& message)
{
    return QStringLiteral("wifi-enroll: ") + wifi_enroll::escapeForConsole(message) + u'\n';
}

// Shared by parseFindOptions and runFind's printError, so a refused option and a failed search
// look alike.
QString findErrorLine(const QString& message)
{
    return QStringLiteral("wifi-enroll find: ") + wifi_enroll::escapeForConsole(message) + u'\n';
}

// The checks run in a fixed order and the first that fails decides the message: syntax, help,
// required option, stray arguments, then the time-out. For example, "provision --ssid Home
// --timeout 2.5" gives ssid "Home" and timeoutMs 2500. The length of the SSID is not judged here.
Parsed<ProvisionOptions> parseProvisionOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(provisionDescription));
    const QCommandLineOption ssidOption(QStringLiteral("ssid"),
                                        QStringLiteral("Name of the network to join (required)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Give up after this many seconds (default: wait)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Also print the library's debug lines."));
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral("Send through this adapter (Linux: its interface name; Windows: its name "
                       "or friendly name) instead of the one chosen for you."),
        QStringLiteral("NAME"));
    const QCommandLineOption savedPasswordOption(
        QStringLiteral("saved-password"),
        QStringLiteral("Use the password this computer keeps for the network instead of "
                       "reading it."));
    const QCommandLineOption use24GHzOption(
        QStringLiteral("use-2.4ghz"),
        QStringLiteral("Move the WiFi adapter to its network's 2.4 GHz band for this run, and "
                       "back at its end."));
    const QCommandLineOption helpOption = makeHelpOption();
    parser.addOptions({helpOption, ssidOption, timeoutOption, verboseOption, interfaceOption,
                       savedPasswordOption, use24GHzOption});

    // parse() reports a problem through its result, where process() would print and end the
    // program. It fails on an unknown option or a missing value, and because it comes before the
    // help check, "--help --nonsense" is refused with 2 instead of showing the help.
    if (!parser.parse(arguments))
        return refused(provisionErrorLine(parser.errorText()));
    // Has to precede the check for --ssid, or "provision --help" on its own would be refused.
    if (parser.isSet(helpOption))
        return help(parser, QStringLiteral("Usage: wifi-enroll provision --ssid NAME "
                                           "[--timeout SECONDS] [--interface NAME] "
                                           "[--saved-password] [--use-2.4ghz] [--verbose]"));
    // Comes before the check for stray arguments, so "provision Home" is told that --ssid is
    // missing, not that "Home" is unexpected. parseFindOptions has these two the other way round.
    if (!parser.isSet(ssidOption))
        return refused(provisionErrorLine(
            QStringLiteral("--ssid is required; see \"wifi-enroll provision --help\"")));
    // Catches a network name left unquoted in the shell: "--ssid My Network" arrives as the SSID
    // "My" and a loose "Network". Without this check the run would go on with the wrong name.
    if (!parser.positionalArguments().isEmpty())
        return refused(provisionErrorLine(QStringLiteral("unexpected argument \"%1\"")
                                              .arg(parser.positionalArguments().first())));

    ProvisionOptions options;
    options.ssid = parser.value(ssidOption);
    // Without the option timeoutMs stays absent, which means no limit. No number stands for that,
    // and "--timeout 0" is refused below.
    if (parser.isSet(timeoutOption)) {
        bool ok = false;
        const double seconds = parser.value(timeoutOption).toDouble(&ok);
        // Written so that NaN fails too.
        if (!ok || !(seconds > 0) || seconds > maxTimeoutSeconds)
            return refused(provisionErrorLine(
                QStringLiteral("invalid time-out \"%1\"").arg(parser.value(timeoutOption))));
        // The cast truncates, so the added half rounds to the nearest millisecond: 1.2346 s gives
        // 1235.1 and then 1235. The largest value allowed, 1e6 s, gives 1e9 ms, which is below the
        // 32-bit int limit of about 2.1e9; without that check the cast could overflow.
        options.timeoutMs = static_cast<int>(seconds * 1000.0 + 0.5);
    }
    // The name is taken as typed. Parsing looks up no adapter, which keeps the result independent
    // of the computer it runs on.
    options.interfaceName = valueIfSet(parser, interfaceOption);
    options.verbose = parser.isSet(verboseOption);
    options.savedPassword = parser.isSet(savedPasswordOption);
    options.use24GHz = parser.isSet(use24GHzOption);
    return options;
}

// Succeeds only with a BSSID that parseMacAddress could read, so the runner gets an address and
// never has to parse text. Refusals carry the "wifi-enroll find:" prefix.
Parsed<FindOptions> parseFindOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(findDescription));
    const QCommandLineOption bssidOption(
        QStringLiteral("bssid"),
        QStringLiteral("The controller's BSSID, as aa:bb:cc:dd:ee:ff (required)."),
        QStringLiteral("MAC"));
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral("Search the subnet of this adapter (default: the adapter of the default "
                       "route)."),
        QStringLiteral("NAME"));
    const QCommandLineOption helpOption = makeHelpOption();
    parser.addOptions({helpOption, bssidOption, interfaceOption});

    if (!parser.parse(arguments))
        return refused(findErrorLine(parser.errorText()));
    if (parser.isSet(helpOption))
        return help(parser,
                    QStringLiteral("Usage: wifi-enroll find --bssid MAC [--interface NAME]"));
    // Checked before the required option, so a BSSID typed without its switch, as in "find
    // aa:bb:cc:dd:ee:ff", is named as the unexpected argument.
    if (!parser.positionalArguments().isEmpty())
        return refused(findErrorLine(QStringLiteral("unexpected argument \"%1\"")
                                         .arg(parser.positionalArguments().first())));
    if (!parser.isSet(bssidOption))
        return refused(
            findErrorLine(QStringLiteral("--bssid is required; see \"wifi-enroll find --help\"")));
    const std::optional<pc_network::MacAddress> bssid =
        pc_network::parseMacAddress(parser.value(bssidOption));
    // An empty result means the text was no hardware address. The message quotes the text as
    // typed; findErrorLine escapes it.
    if (!bssid)
        return refused(
            findErrorLine(QStringLiteral("invalid BSSID \"%1\"").arg(parser.value(bssidOption))));
    // The values are matched to the members by position, so the order here has to follow the
    // declaration of FindOptions.
    return FindOptions{*bssid, valueIfSet(parser, interfaceOption)};
}

QString statusErrorLine(const QString& message)
{
    return QStringLiteral("wifi-enroll status: ") + wifi_enroll::escapeForConsole(message) + u'\n';
}

// Requires nothing: "status" alone yields options with all values absent and find false. Only the
// BSSID's form is checked here; the address is handed on as text.
Parsed<StatusOptions> parseStatusOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(statusDescription));
    const QCommandLineOption ipOption(
        QStringLiteral("ip"), QStringLiteral("The address to check instead of the stored one."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption bssidOption(
        QStringLiteral("bssid"),
        QStringLiteral("The controller's hardware address instead of the stored one."),
        QStringLiteral("MAC"));
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral("The adapter to search with --find (the check follows the system's "
                       "route)."),
        QStringLiteral("NAME"));
    const QCommandLineOption findOption(
        QStringLiteral("find"),
        QStringLiteral("Search for the controller when it does not answer there."));
    const QCommandLineOption helpOption = makeHelpOption();
    parser.addOptions({helpOption, ipOption, bssidOption, interfaceOption, findOption});

    if (!parser.parse(arguments))
        return refused(statusErrorLine(parser.errorText()));
    if (parser.isSet(helpOption))
        return help(parser, QStringLiteral("Usage: wifi-enroll status [--ip ADDRESS] [--bssid MAC] "
                                           "[--interface NAME] [--find]"));
    if (!parser.positionalArguments().isEmpty())
        return refused(statusErrorLine(QStringLiteral("unexpected argument \"%1\"")
                                           .arg(parser.positionalArguments().first())));
    StatusOptions options;
    options.ip = valueIfSet(parser, ipOption);
    // Tells "not given" from "not readable". Both would leave options.bssid absent, and since
    // absent means the stored BSSID, a mistyped one would otherwise be replaced by the stored one
    // without a word.
    if (parser.isSet(bssidOption)) {
        options.bssid = pc_network::parseMacAddress(parser.value(bssidOption));
        if (!options.bssid)
            return refused(statusErrorLine(
                QStringLiteral("invalid BSSID \"%1\"").arg(parser.value(bssidOption))));
    }
    // Accepted with or without --find, although the help text gives it a use only together with
    // that switch.
    options.interfaceName = valueIfSet(parser, interfaceOption);
    options.find = parser.isSet(findOption);
    return options;
}

// Reads from left to right and stops at the first argument that settles the matter: "scan --json
// --help" shows the help, "scan x --help" is refused because of x. A repeated --json changes
// nothing.
Parsed<ScanOptions> parseScanOptions(const QStringList& arguments)
{
    ScanOptions options;
    // mid(1) skips the command name. With no further arguments the loop does not run and the
    // defaults are returned.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return CommandExit{exitHelp, QString::fromLatin1(scanUsage), {}};
        } else {
            // Only the argument is escaped, not the finished text as in the ErrorLine functions,
            // because the usage that follows has line breaks that must survive.
            return refused(QStringLiteral("wifi-enroll scan: unknown argument \"%1\"\n\n")
                               .arg(wifi_enroll::escapeForConsole(argument))
                           + QString::fromLatin1(scanUsage));
        }
    }
    return options;
}

// Both paths through the loop body return, so the first argument after the command name decides:
// help for --help or -h, a refusal for anything else. The end is reached only when there is none.
Parsed<ReportOptions> parseReportOptions(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandExit{exitHelp, QString::fromLatin1(reportUsage), {}};
        return refused(QStringLiteral("wifi-enroll report: unknown argument \"%1\"\n\n")
                           .arg(wifi_enroll::escapeForConsole(argument))
                       + QString::fromLatin1(reportUsage));
    }
    return ReportOptions{};
}

} // namespace wifi_enroll_cli
