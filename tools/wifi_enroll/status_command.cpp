// The status command of wifi-enroll: the home screen's check from a terminal. The sentence goes
// to standard output; with --find, the search's progress to standard error and the new address
// to standard output.
#include "status_command.h"

#include "console_text.h"
#include "controller_status.h"
#include "find_command.h"
#include "report_command.h"
#include "support_report.h"
#include "tool_output.h"

#include <QEventLoop>

#include <optional>

namespace {

constexpr int exitAnswers = 0;
constexpr int exitNoController = 1;
constexpr int exitNothingStored = 2;

} // namespace

int runStatus(const wifi_enroll_cli::StatusOptions& options)
{
    const std::optional<QString> address =
        options.ip ? options.ip : storedAppValue(pc_network::storedAddressKey);
    if (!address) {
        writeText(ConsoleStream::Error,
                  wifi_enroll_cli::statusErrorLine(
                      QStringLiteral("the app has no controller address stored; give one with "
                                     "--ip ADDRESS")));
        return exitNothingStored;
    }
    // The stored BSSID also judges an address given with --ip: without it any web page would
    // pass for the controller. --bssid replaces it.
    std::optional<pc_network::MacAddress> bssid = options.bssid;
    if (!bssid) {
        if (const std::optional<QString> stored = storedAppValue(pc_network::storedBssidKey))
            bssid = pc_network::parseMacAddress(*stored);
    }

    pc_network::ControllerCheck check(pc_network::ControllerCheck::systemServices());
    QEventLoop loop;
    pc_network::ControllerStatus status;
    QObject::connect(&check, &pc_network::ControllerCheck::finished, &loop,
                     [&](const pc_network::ControllerStatus& result) {
                         status = result;
                         loop.quit();
                     });
    check.start(*address, bssid);
    loop.exec();
    writeText(ConsoleStream::Output,
              wifi_enroll::escapeForConsole(status.sentence(pc_network::NameStyle::plain)) + u'\n');
    if (status.answers())
        return exitAnswers;
    if (!options.find)
        return exitNoController;
    if (!bssid) {
        writeText(ConsoleStream::Error,
                  wifi_enroll_cli::statusErrorLine(
                      QStringLiteral("--find needs the controller's BSSID: none is stored; give it "
                                     "with --bssid MAC")));
        return exitNoController;
    }
    // The same search as `find`; its exit code says whether it found the controller.
    const int found = runFind(wifi_enroll_cli::FindOptions{*bssid, options.interfaceName});
    return found == 0 ? exitAnswers : exitNoController;
}
