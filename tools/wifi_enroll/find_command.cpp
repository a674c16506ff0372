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

#include <QCoreApplication>
#include <QHostAddress>

namespace {

// The process exit codes that findDescription lists for users; the two have to change together.
// exitRefused has the same value as exitBadOptions, so scripts see one code for bad options,
// whether the parser or runFind turned them down.
constexpr int exitFound = 0;
constexpr int exitNotFound = 1;
constexpr int exitRefused = 2;

// Pass outside text raw: findErrorLine escapes the whole message.
void printError(const QString& text)
{
    writeText(ConsoleStream::Error, wifi_enroll_cli::findErrorLine(text));
}

// Does not escape, unlike printError, so a caller must escape adapter names itself. It writes to
// standard error to keep standard output for the address alone.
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

// Picks the adapter, connects the finder's signals, starts the search and then stays in the event
// loop until found or notFound ends it with the exit code. It needs an existing QCoreApplication.
// The handlers refer to locals of this function, which live until exec() returns.
int runFind(const wifi_enroll_cli::FindOptions& options)
{
    std::optional<pc_network::Adapter> adapter;
    if (options.interfaceName) {
        adapter = pc_network::adapterNamed(*options.interfaceName);
        if (!adapter) {
            printError(QStringLiteral("no adapter named \"%1\"").arg(*options.interfaceName));
            return exitRefused;
        }
        // Named by hand, and still never a VPN's: the sweep would go into someone else's
        // network.
        if (!pc_network::carriesLan(adapter->link)) {
            // The two-argument form of arg() fills both places in one pass, so a "%2" inside an
            // adapter name is left alone.
            printError(QStringLiteral("%1 is %2, not an adapter of your home network: the search "
                                      "is not sent through it. Name your WiFi or Ethernet adapter.")
                           .arg(adapterName(*adapter), pc_network::refusedLinkText(adapter->link)));
            return exitRefused;
        }
    } else {
        const pc_network::SearchDecision decision = pc_network::decideSearchAdapter(
            0, pc_network::kernelViewTowards(pc_network::defaultRouteProbe));
        if (!decision.adapter) {
            // The default Refusal gives a sentence to print even if the decision brought no reason
            // with it.
            printError(decision.refusal.value_or(pc_network::Refusal{})
                           .sentence(pc_network::NameStyle::plain)
                       + QStringLiteral(" Or name the adapter with --interface NAME."));
            return exitNotFound;
        }
        // From here on adapter holds a value on both paths, which the handlers below rely on when
        // they dereference it.
        adapter = decision.adapter;
    }

    pc_network::ControllerFinder finder;
    // No tenth is ever -1, so the first address tried is reported too, although its tenth is 0.
    int reportedTenth = -1;
    QObject::connect(
        &finder, &pc_network::ControllerFinder::stateChanged, &finder,
        [&](pc_network::ControllerFinder::State state) {
            using State = pc_network::ControllerFinder::State;
            // The adapter name is the last arg() in each chain, so a percent sign in it is not
            // taken for a place still to fill.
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
                         // Keeps the division below from a total of zero.
                         if (total <= 0)
                             return;
                         // Multiplies first, since tried / total in integers would stay 0 until
                         // the end. With 1022 addresses, 102 gives 1020 / 1022 = 0 and 103 gives
                         // 1, so the next line comes at 103.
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
                         // The one write to standard output in this function, so a script can take
                         // the address as it is.
                         writeText(ConsoleStream::Output, address.toString() + u'\n');
                         QCoreApplication::exit(exitFound);
                     });
    QObject::connect(
        &finder, &pc_network::ControllerFinder::notFound, &finder,
        [&](pc_network::ControllerFinder::NotFoundReason reason) {
            using Reason = pc_network::ControllerFinder::NotFoundReason;
            // The last branch serves any other reason as a search that ended without the
            // controller. All of them end with exitNotFound.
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
                        .arg(pc_network::macAddressText(options.bssid), finder.subnetText()));
            QCoreApplication::exit(exitNotFound);
        });
    // Started only after every connection is made, so that a signal sent from within start() finds
    // its handler. exit() ends only a loop that is running, so the closing signal has to come once
    // exec() has begun.
    finder.start(options.bssid, *adapter);
    return QCoreApplication::exec();
}
