// controller-simulator: listens like a controller in Setup Mode, prints what it decodes and
// answers the sender, so that the app and its tools can be tried without hardware.
#include "controller_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <exception>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Kept apart from status 1, which main returns when start() fails, so that a script can tell a
// mistyped command line from a run that went wrong.
constexpr int exitBadOptions = 2;
// At this limit the time-out is 1,000,000,000 ms, still below the 2,147,483,647 that a 32-bit int
// holds.
constexpr double maxTimeoutSeconds = 1e6; // keeps the time-out in an int of milliseconds

const char description[] =
    "Simulates a ZEL RM318 controller in Setup Mode. It listens on UDP 0.0.0.0:PORT, recovers\n"
    "the SSID, password and BSSID of an ESP-Touch request from the lengths of the datagrams it\n"
    "receives, prints\n"
    "  decoded ssid=<hex> password=<hex> bssid=<aa:bb:cc:dd:ee:ff>\n"
    "(the bytes of the request in lower-case hex) and sends N answer datagrams, a few ms apart,\n"
    "to the sender's address and port: the request's total length, its own BSSID and its IPv4\n"
    "address. It prints \"ready\" once the port is bound.\n"
    "\n"
    "With --join-silently A.B.C.D/PREFIX --device NAME it stands for a controller whose answer\n"
    "is lost: after the first decode it answers nothing, takes that address on that link (Linux:\n"
    "`ip address add`, in a network namespace of its own) and serves a small web page on port\n"
    "80 there, printing \"joined A.B.C.D, ...\", until the time-out or the end of the process.\n"
    "\n"
    "Exit status: 0 after the answers to the first request (or, with --keep-running, when the\n"
    "time-out ends a run that decoded at least once), 1 when nothing was decoded before the\n"
    "time-out or the port cannot be bound, 2 for bad options.";

// A type of its own, so that main can catch mistakes on the command line separately from the
// failures of start() and return another exit status for them. The parse functions below throw it
// instead of printing, which leaves the output to main.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Turns six colon-separated pairs of hex digits into bytes, first pair first: "02:AB:cd:00:ff:10"
// gives 02 ab cd 00 ff 10. The pattern is checked before the split, so the loop finds six parts
// and needs no error flag from toUInt.
std::array<std::uint8_t, 6> parseBssid(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    if (!pattern.match(text).hasMatch())
        throw UsageError(
            QStringLiteral("invalid BSSID \"%1\", expected aa:bb:cc:dd:ee:ff").arg(text));
    std::array<std::uint8_t, 6> bssid{};
    const QStringList parts = text.split(u':');
    for (std::size_t i = 0; i < bssid.size(); ++i)
        bssid[i] = static_cast<std::uint8_t>(parts[static_cast<qsizetype>(i)].toUInt(nullptr, 16));
    return bssid;
}

// Reads four decimal numbers in written order. The pattern bounds the count of the numbers and
// their digits, but not their size, so each one is compared with 255 as well.
std::array<std::uint8_t, 4> parseIpv4(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    // Built ahead of the checks because both of them throw the same message.
    const UsageError error(
        QStringLiteral("invalid IPv4 address \"%1\", expected A.B.C.D").arg(text));
    if (!pattern.match(text).hasMatch())
        throw error;
    std::array<std::uint8_t, 4> address{};
    const QStringList parts = text.split(u'.');
    for (std::size_t i = 0; i < address.size(); ++i) {
        const uint number = parts[static_cast<qsizetype>(i)].toUInt();
        if (number > 255)
            throw error;
        address[i] = static_cast<std::uint8_t>(number);
    }
    return address;
}

// Declares the options on the caller's parser, because main takes the help text from it
// afterwards. Values that aren't given keep the defaults of SimulatorOptions, and whatever is
// wrong ends in a UsageError. When helpWanted comes back true, the returned options are mere
// defaults and nothing else has been checked.
controller_sim::SimulatorOptions parseOptions(QCommandLineParser& parser,
                                              const QStringList& arguments, bool& helpWanted)
{
    parser.setApplicationDescription(QString::fromLatin1(description));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("UDP port to listen on (default 7001)."),
                                        QStringLiteral("port"));
    const QCommandLineOption bssidOption(
        QStringLiteral("bssid"),
        QStringLiteral("BSSID to answer with (default 12:34:56:78:9a:bc)."),
        QStringLiteral("aa:bb:cc:dd:ee:ff"));
    const QCommandLineOption ipOption(
        QStringLiteral("ip"), QStringLiteral("IPv4 address to answer with (default 192.168.1.57)."),
        QStringLiteral("A.B.C.D"));
    const QCommandLineOption noIpOption(QStringLiteral("no-ip"),
                                        QStringLiteral("Answer with 7 bytes, without an address."));
    const QCommandLineOption answersOption(
        QStringLiteral("answers"),
        QStringLiteral("Number of answer datagrams per decoded request (default 3)."),
        QStringLiteral("N"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Give up after this many seconds without a decoded request."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption keepRunningOption(
        QStringLiteral("keep-running"),
        QStringLiteral("Keep listening after a decode: the decoder starts over and answers every "
                       "later decode too."));
    const QCommandLineOption joinOption(
        QStringLiteral("join-silently"),
        QStringLiteral("After the first decode, answer nothing; take this address and serve a web "
                       "page there (needs --device)."),
        QStringLiteral("A.B.C.D/PREFIX"));
    const QCommandLineOption deviceOption(
        QStringLiteral("device"),
        QStringLiteral("The link that --join-silently takes its address on."),
        QStringLiteral("NAME"));
    parser.addOptions({helpOption, portOption, bssidOption, ipOption, noIpOption, answersOption,
                       timeoutOption, keepRunningOption, joinOption, deviceOption});

    // Unlike process(), parse() hands an error back instead of ending the program, so unknown
    // options and missing values take the same way out as the checks below.
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
    helpWanted = parser.isSet(helpOption);
    // Help comes before the value checks: "--help --port 0" shows the help and doesn't complain
    // about the port.
    if (helpWanted)
        return {};
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    controller_sim::SimulatorOptions options;
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        // The upper bound has to be tested before the cast to 16 bits, which would turn 65536 into
        // 0.
        if (!ok || port == 0 || port > 65535)
            throw UsageError(QStringLiteral("invalid port \"%1\"").arg(parser.value(portOption)));
        options.port = static_cast<std::uint16_t>(port);
    }
    if (parser.isSet(bssidOption))
        options.bssid = parseBssid(parser.value(bssidOption));
    // Tested before either option is applied; otherwise the reset() below would quietly win over a
    // given address.
    if (parser.isSet(ipOption) && parser.isSet(noIpOption))
        throw UsageError(QStringLiteral("--ip and --no-ip exclude each other"));
    if (parser.isSet(ipOption))
        options.ipAddress = parseIpv4(parser.value(ipOption));
    // An empty ipAddress is how --no-ip travels in the options.
    if (parser.isSet(noIpOption))
        options.ipAddress.reset();
    if (parser.isSet(answersOption)) {
        bool ok = false;
        options.answers = parser.value(answersOption).toInt(&ok);
        if (!ok || options.answers < 1)
            throw UsageError(QStringLiteral("invalid number of answers \"%1\"")
                                 .arg(parser.value(answersOption)));
    }
    if (parser.isSet(timeoutOption)) {
        bool ok = false;
        const double seconds = parser.value(timeoutOption).toDouble(&ok);
        // Written as !(seconds > 0) so that "nan", which fails every comparison, is refused along
        // with zero and negative numbers. Infinity fails the upper bound.
        if (!ok || !(seconds > 0) || seconds > maxTimeoutSeconds)
            throw UsageError(
                QStringLiteral("invalid time-out \"%1\"").arg(parser.value(timeoutOption)));
        // Adding 0.5 rounds to the nearest millisecond where the cast alone would cut off: 0.0029
        // s becomes 3.4 and then 3, not 2.
        options.timeoutMs = static_cast<int>(seconds * 1000.0 + 0.5);
    }
    options.keepRunning = parser.isSet(keepRunningOption);
    // Comparing the two flags with != is true when exactly one of the options is given.
    if (parser.isSet(joinOption) != parser.isSet(deviceOption))
        throw UsageError(QStringLiteral("--join-silently and --device go together"));
    if (parser.isSet(joinOption)) {
        const QStringList parts = parser.value(joinOption).split(u'/');
        bool ok = parts.size() == 2;
        const int prefix = ok ? parts.at(1).toInt(&ok) : 0;
        if (!ok || prefix < 1 || prefix > 32)
            throw UsageError(QStringLiteral("invalid address \"%1\", expected A.B.C.D/PREFIX")
                                 .arg(parser.value(joinOption)));
        const std::array<std::uint8_t, 4> address = parseIpv4(parts.at(0));
        // Linux link names have at most 15 characters. The narrow set of characters also turns
        // away names such as "air0; reboot".
        static const QRegularExpression linkName(QStringLiteral("^[A-Za-z0-9_.-]{1,15}$"));
        if (!linkName.match(parser.value(deviceOption)).hasMatch())
            throw UsageError(
                QStringLiteral("invalid link name \"%1\"").arg(parser.value(deviceOption)));
        options.joinSilently =
            controller_sim::SimulatorOptions::SilentJoin{QStringLiteral("%1.%2.%3.%4")
                                                             .arg(address[0])
                                                             .arg(address[1])
                                                             .arg(address[2])
                                                             .arg(address[3]),
                                                         prefix, parser.value(deviceOption)};
    }
    return options;
}

} // namespace

// Parses the options, builds the simulator, connects its end signal, starts it and only then
// enters the event loop. The number that finished carries becomes the exit status of the process.
int main(int argc, char* argv[])
{
#ifdef _WIN32
    // The tests read this program's lines byte for byte: "\n" on Windows too, not text mode's
    // "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Has to exist before arguments() is called and before the event loop can run.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("controller-simulator"));

    QCommandLineParser parser;
    controller_sim::SimulatorOptions options;
    bool helpWanted = false;
    try {
        options = parseOptions(parser, QCoreApplication::arguments(), helpWanted);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "controller-simulator: %s\nTry \"controller-simulator --help\".\n",
                     error.what());
        return exitBadOptions;
    }
    if (helpWanted) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }

    controller_sim::ControllerSimulator simulator(options);
    // exit() has no effect before exec() runs. The queued connection delivers the signal through
    // the event loop, so a finished emitted as early as start() would still end the program.
    QObject::connect(&simulator, &controller_sim::ControllerSimulator::finished, &app,
                     &QCoreApplication::exit, Qt::QueuedConnection);
    try {
        simulator.start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "controller-simulator: %s\n", error.what());
        return 1;
    }
    // Printed only after start() has returned, since whoever launched the program takes this line
    // as leave to send. The flush matters when stdout is a pipe: the line would otherwise stay in
    // the buffer while the program waits in exec().
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
