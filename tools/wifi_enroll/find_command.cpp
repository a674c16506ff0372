// The find command of wifi-enroll: the app's "Find controller" search from a terminal, for field
// technicians and for end-to-end tests. The address goes to standard output, progress to
// standard error.
#include "find_command.h"

#include "console_text.h"
#include "controller_finder.h"
#include "lan_route.h"
#include "neighbour_table.h"
#include "route_lookup.h"
#include "tool_output.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

namespace {

constexpr int exitFound = 0;
constexpr int exitNotFound = 1;
constexpr int exitRefused = 2;

const char description[] =
    "Looks for the controller with that hardware address (the BSSID of its answer to the\n"
    "guided setup) on the local network: in the system's neighbour table, and when it is not\n"
    "there, by sending one small datagram to each address of the adapter's subnet (at most the\n"
    "/22 around this computer) so that the system resolves them. An address that holds the\n"
    "BSSID counts once a web server answers there. Prints the address on standard output.\n"
    "Nothing is sent through a VPN, a point-to-point or a loopback adapter: when the default\n"
    "route leads through one, the WiFi adapter or the only other network adapter is searched.\n"
    "\n"
    "Exit status: 0 when found, 1 when not found or refused, 2 for bad options.";

void printError(const QString& text)
{
    writeText(ConsoleStream::Error,
              QStringLiteral("wifi-enroll find: ") + wifi_enroll::escapeForConsole(text) + u'\n');
}

void printProgress(const QString& text)
{
    writeText(ConsoleStream::Error, text + u'\n');
}

// Unescaped: adapter names are outside text.
QString adapterName(const pc_network::Adapter& adapter)
{
    return adapter.displayName.isEmpty() ? adapter.name : adapter.displayName;
}

} // namespace

int runFindCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help."));
    const QCommandLineOption bssidOption(
        QStringLiteral("bssid"),
        QStringLiteral("The controller's BSSID, as aa:bb:cc:dd:ee:ff (required)."),
        QStringLiteral("MAC"));
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral("Search the subnet of this adapter (default: the adapter of the default "
                       "route)."),
        QStringLiteral("NAME"));
    parser.addOptions({helpOption, bssidOption, interfaceOption});

    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return exitRefused;
    }
    if (parser.isSet(helpOption)) {
        QString help = parser.helpText();
        help = QStringLiteral("Usage: wifi-enroll find --bssid MAC [--interface NAME]")
               + help.mid(help.indexOf(QLatin1Char('\n')));
        writeText(ConsoleStream::Output, help);
        return exitFound;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
        return exitRefused;
    }
    if (!parser.isSet(bssidOption)) {
        printError(QStringLiteral("--bssid is required; see \"wifi-enroll find --help\""));
        return exitRefused;
    }
    const auto bssid = pc_network::parseMacAddress(parser.value(bssidOption));
    if (!bssid) {
        printError(QStringLiteral("invalid BSSID \"%1\"").arg(parser.value(bssidOption)));
        return exitRefused;
    }

    std::optional<pc_network::Adapter> adapter;
    if (parser.isSet(interfaceOption)) {
        adapter = pc_network::adapterNamed(parser.value(interfaceOption));
        if (!adapter) {
            printError(
                QStringLiteral("no adapter named \"%1\"").arg(parser.value(interfaceOption)));
            return exitRefused;
        }
        // Named by hand, and still never a VPN's: the sweep would go into someone else's
        // network.
        if (!pc_network::carriesLan(adapter->link)) {
            printError(QStringLiteral("%1 is %2, not an adapter of your home network: the search "
                                      "is not sent through it. Name your WiFi or Ethernet adapter.")
                           .arg(adapterName(*adapter), pc_network::refusedLinkText(adapter->link)));
            return exitRefused;
        }
    } else {
        const pc_network::SearchDecision decision = pc_network::decideSearchAdapter(
            0, pc_network::kernelViewTowards(pc_network::defaultRouteProbe));
        if (!decision.adapter) {
            printError(decision.refusal.value_or(pc_network::Refusal{})
                           .sentence(pc_network::NameStyle::plain)
                       + QStringLiteral(" Or name the adapter with --interface NAME."));
            return exitNotFound;
        }
        adapter = decision.adapter;
    }

    pc_network::ControllerFinder finder;
    int reportedTenth = -1;
    QObject::connect(
        &finder, &pc_network::ControllerFinder::stateChanged, &finder,
        [&](pc_network::ControllerFinder::State state) {
            using State = pc_network::ControllerFinder::State;
            if (state == State::readingTable)
                printProgress(QStringLiteral("Reading the neighbour table of %1")
                                  .arg(wifi_enroll::escapeForConsole(adapterName(*adapter))));
            else if (state == State::sweeping)
                printProgress(QStringLiteral("Sweeping %1 (%2 addresses) through %3")
                                  .arg(finder.subnetText())
                                  .arg(finder.total())
                                  .arg(wifi_enroll::escapeForConsole(adapterName(*adapter))));
            else if (state == State::waiting)
                printProgress(QStringLiteral("Waiting for the last answers"));
        });
    // One line per tenth of the sweep: a /22 would otherwise print a thousand.
    QObject::connect(&finder, &pc_network::ControllerFinder::progressChanged, &finder,
                     [&](int tried, int total) {
                         if (total <= 0)
                             return;
                         const int tenth = tried * 10 / total;
                         if (tenth == reportedTenth || tried == 0)
                             return;
                         reportedTenth = tenth;
                         printProgress(
                             QStringLiteral("  %1 of %2 addresses").arg(tried).arg(total));
                     });
    QObject::connect(&finder, &pc_network::ControllerFinder::checking, &finder,
                     [](const QHostAddress& address) {
                         printProgress(QStringLiteral("Checking %1").arg(address.toString()));
                     });
    QObject::connect(&finder, &pc_network::ControllerFinder::found, &finder,
                     [](const QHostAddress& address) {
                         writeText(ConsoleStream::Output, address.toString() + u'\n');
                         QCoreApplication::exit(exitFound);
                     });
    QObject::connect(
        &finder, &pc_network::ControllerFinder::notFound, &finder,
        [&](pc_network::ControllerFinder::NotFoundReason reason) {
            using Reason = pc_network::ControllerFinder::NotFoundReason;
            if (reason == Reason::noSubnet)
                printError(QStringLiteral("%1 has no IPv4 address to search from")
                               .arg(adapterName(*adapter)));
            else if (reason == Reason::refusedAdapter)
                printError(QStringLiteral("%1 may not carry the search: nothing was sent")
                               .arg(adapterName(*adapter)));
            else
                printError(
                    QStringLiteral("%1 not found in %2: check that the controller is on and joined "
                                   "to this network, and that this computer is on the same network")
                        .arg(pc_network::macAddressText(*bssid), finder.subnetText()));
            QCoreApplication::exit(exitNotFound);
        });
    finder.start(*bssid, *adapter);
    return QCoreApplication::exec();
}
