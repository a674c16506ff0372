// The provision command of wifi-enroll, for field technicians and for end-to-end tests.
#include "provision_command.h"

#include "broadcast_route.h"
#include "broadcast_target.h"
#include "console_text.h"
#include "exceptions.h"
#include "logger.h"
#include "network_source.h"
#include "password_reader.h"
#include "provisioner.h"
#include "provisioning_request.h"
#include "route_lookup.h"
#include "tool_output.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

constexpr int exitAnswered = 0;
constexpr int exitFailed = 1;
constexpr int exitRefused = 2;

const char description[] =
    "Broadcasts the network name and password with ESP-Touch until a ZEL RM318 controller in\n"
    "Setup Mode answers, then prints the answer on standard output as\n"
    "  bssid=aa:bb:cc:dd:ee:ff, ip=A.B.C.D\n"
    "(\", ip=...\" only when the controller sends its address) and exits.\n"
    "\n"
    "The password is read from the first line of standard input; typing is not echoed when\n"
    "standard input is a terminal. The library's log lines go to standard error; --verbose adds\n"
    "its debug lines (the request's SSID and BSSID bytes, the socket set-up, the way the\n"
    "broadcast leaves), never the password.\n"
    "\n"
    "Each datagram is sent through the connected WiFi adapter, or, when this computer names no\n"
    "WiFi connection, through its only network adapter that is up; never through a VPN,\n"
    "tunnel or point-to-point link. When that cannot be decided, nothing is sent and the reason\n"
    "is printed; --interface names the adapter by hand.\n"
    "\n"
    "Exit status: 0 when a controller answered, 1 when provisioning could not start, failed or\n"
    "timed out, 2 for a refused request (SSID over 32 bytes, password not 8 to 64 bytes), bad\n"
    "options, an unknown adapter, or no adapter the broadcast may leave through.";

void printError(const QString& text)
{
    // Error texts can quote outside text (an option's value, a socket error): one line each.
    writeText(ConsoleStream::Error,
              QStringLiteral("wifi-enroll: ") + wifi_enroll::escapeForConsole(text) + u'\n');
}

// The broadcast's way out, or the sentence that refuses it.
struct TargetChoice
{
    std::optional<wifi_enroll::BroadcastTarget> target;
    QString refusal;
};

wifi_enroll::BroadcastTarget targetOf(const pc_network::BroadcastRoute& route)
{
    return wifi_enroll::BroadcastTarget{route.destination, route.interfaceIndex, route.reason};
}

// The adapter named by hand, else the system decides: which adapter is WiFi from its WiFi
// service, everything else from the kernel, read now.
TargetChoice broadcastTarget(const std::optional<QString>& adapter)
{
    const pc_network::PinMethod method = pc_network::platformPinMethod();
    if (adapter) {
        const std::optional<pc_network::Adapter> named = pc_network::adapterNamed(*adapter);
        if (!named)
            return {std::nullopt, QStringLiteral("no adapter named \"%1\"").arg(*adapter)};
        if (!pc_network::carriesLan(named->link)) {
            return {std::nullopt,
                    QStringLiteral("%1 is %2, not an adapter of your home network: the setup "
                                   "signal is never sent through it")
                        .arg(*adapter, pc_network::refusedLinkText(named->link))};
        }
        pc_network::BroadcastRoute route = pc_network::routeThroughAdapter(*named, method);
        if (!route.pinned())
            return {std::nullopt, QStringLiteral("the setup signal cannot be held to %1: %2")
                                      .arg(*adapter, route.reason)};
        route.reason = QStringLiteral("--interface: ") + route.reason;
        return {targetOf(route), {}};
    }
    const pc_network::BroadcastDecision decision = pc_network::decideBroadcastRoute(
        pc_network::systemNetworkSource()->read(),
        pc_network::kernelViewTowards(pc_network::limitedBroadcastProbe), method);
    if (!decision.route)
        return {std::nullopt, decision.refusal->sentence(pc_network::NameStyle::plain)
                                  + QStringLiteral(" Or name the adapter with --interface NAME.")};
    return {targetOf(*decision.route), {}};
}

// The first line of standard input, without echo when a person types it.
QString readPassword()
{
    const std::string line = native_platform::readPasswordLine();
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

} // namespace

int runProvisionCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help."));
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
    parser.addOptions({helpOption, ssidOption, timeoutOption, verboseOption, interfaceOption});

    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return exitRefused;
    }
    if (parser.isSet(helpOption)) {
        // Qt's usage line names the program path; a command's usage reads better.
        QString help = parser.helpText();
        help =
            QStringLiteral(
                "Usage: wifi-enroll provision --ssid NAME [--timeout SECONDS] [--interface NAME] "
                "[--verbose]")
            + help.mid(help.indexOf(QLatin1Char('\n')));
        writeText(ConsoleStream::Output, help);
        return exitAnswered;
    }
    if (!parser.isSet(ssidOption)) {
        printError(QStringLiteral("--ssid is required; see \"wifi-enroll provision --help\""));
        return exitRefused;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
        return exitRefused;
    }
    int timeoutMs = 0;
    if (parser.isSet(timeoutOption)) {
        bool ok = false;
        const double seconds = parser.value(timeoutOption).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 1e6) {
            printError(QStringLiteral("invalid time-out \"%1\"").arg(parser.value(timeoutOption)));
            return exitRefused;
        }
        timeoutMs = static_cast<int>(seconds * 1000.0 + 0.5);
    }

    // Before the password is asked for: a mistyped adapter name should not cost typing it.
    const TargetChoice choice =
        broadcastTarget(parser.isSet(interfaceOption) ? std::optional(parser.value(interfaceOption))
                                                      : std::nullopt);
    if (!choice.target) {
        printError(choice.refusal);
        return exitRefused;
    }
    const wifi_enroll::BroadcastTarget& target = *choice.target;

    const QString ssid = parser.value(ssidOption);
    const QString password = readPassword();
    std::optional<wifi_enroll::ProvisioningRequest> request;
    try {
        request = wifi_enroll::ProvisioningRequest::fromStrings(ssid, password);
    } catch (const std::invalid_argument& e) {
        printError(QString::fromUtf8(e.what()));
        return exitRefused;
    }

    // Debug at most: the verbose "blocks" line spells out the password in its lengths.
    if (parser.isSet(verboseOption))
        wifi_enroll::libraryLogger().setThreshold(wifi_enroll::LogLevel::Debug);
    // The library's lines quote network names: they go out as text like the tool's own.
    wifi_enroll::libraryLogger().setSink(
        [](const QString& line) { writeText(ConsoleStream::Error, line + u'\n'); });

    auto provisioner = wifi_enroll::Provisioner::espTouch();
    bool finished = false;
    auto finish = [&](int code) {
        if (finished)
            return;
        finished = true;
        provisioner->stop();
        QCoreApplication::exit(code);
    };

    wifi_enroll::setUnhandledErrorHandler([&](const std::exception& error) {
        printError(QStringLiteral("provisioning failed: ") + wifi_enroll::errorText(error));
        finish(exitFailed);
    });
    provisioner->listen([&](const wifi_enroll::ProvisioningResponse& response) {
        writeText(ConsoleStream::Output, response.toString() + u'\n');
        finish(exitAnswered);
    });
    provisioner->start(*request, target)
        .onFailed(QCoreApplication::instance(), [&](const std::exception& error) {
            printError(QStringLiteral("provisioning could not start: ")
                       + wifi_enroll::errorText(error));
            finish(exitFailed);
        });
    if (timeoutMs > 0) {
        // A coarse timer may fire 5 % early or late: a quarter of a second on a 5 s time-out.
        QTimer::singleShot(
            timeoutMs, Qt::PreciseTimer, QCoreApplication::instance(), [&, timeoutMs] {
                printError(
                    QStringLiteral("no controller answered within %1 s").arg(timeoutMs / 1000.0));
                finish(exitFailed);
            });
    }
    const int code = QCoreApplication::exec();
    wifi_enroll::setUnhandledErrorHandler({});
    wifi_enroll::libraryLogger().setSink({});
    return code;
}
