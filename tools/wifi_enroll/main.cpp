// wifi-enroll: command-line access to the provisioning library. Each command lives in a file
// of its own, its options in command_options; this file picks one by its name, parses its
// options and either runs it or prints what the parser decided.
#include "app_identity.h"
#include "command_options.h"
#include "console_text.h"
#include "find_command.h"
#include "logger.h"
#include "provision_command.h"
#include "report_command.h"
#include "scan_command.h"
#include "status_command.h"
#include "tool_output.h"

#include <QCoreApplication>
#include <QStringList>

#include <variant>

namespace {

using namespace wifi_enroll_cli;

template <typename Options, Parsed<Options> (*parse)(const QStringList&),
          int (*run)(const Options&)>
int parseAndRun(const QStringList& arguments)
{
    const Parsed<Options> parsed = parse(arguments);
    if (const Options* options = std::get_if<Options>(&parsed))
        return run(*options);
    const CommandExit& exit = std::get<CommandExit>(parsed);
    if (!exit.output.isEmpty())
        writeText(ConsoleStream::Output, exit.output);
    if (!exit.errors.isEmpty())
        writeText(ConsoleStream::Error, exit.errors);
    return exit.exitCode;
}

struct Command
{
    const char* name;
    const char* summary;
    int (*run)(const QStringList& arguments);
};

const Command commands[] = {
    {"provision", "send a network name and password to a controller in Setup Mode",
     parseAndRun<ProvisionOptions, parseProvisionOptions, runProvision>},
    {"scan", "list the wireless networks that this computer sees",
     parseAndRun<ScanOptions, parseScanOptions, runScan>},
    {"find", "find a controller on the local network by its BSSID",
     parseAndRun<FindOptions, parseFindOptions, runFind>},
    {"status", "say whether the controller answers at its stored address",
     parseAndRun<StatusOptions, parseStatusOptions, runStatus>},
    {"report", "print the support report (version, this PC's network, the stored controller)",
     parseAndRun<ReportOptions, parseReportOptions, runReport>},
};

// The tool ships with the app and carries its version.
QString toolVersion()
{
    return QString::fromLatin1(zel_common::appVersion);
}

void printUsage(ConsoleStream stream)
{
    QString text = QStringLiteral("Usage: wifi-enroll COMMAND [OPTIONS]\n"
                                  "       wifi-enroll --version\n\nCommands:\n");
    for (const Command& command : commands)
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(command.name).leftJustified(10),
                         QString::fromLatin1(command.summary));
    text += QStringLiteral("\n\"wifi-enroll COMMAND --help\" tells more about a command.\n");
    writeText(stream, text);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wifi-enroll"));
    const QStringList arguments = QCoreApplication::arguments();
    // The library's lines quote network names and carry colour codes: they go out as the tool's
    // own text does (as UTF-8 text on a Windows console, colour only where it is wanted).
    wifi_enroll::libraryLogger().setSink(
        [](const QString& line) { writeText(ConsoleStream::Error, line + u'\n'); });
    const QString name = arguments.value(1);
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(ConsoleStream::Output);
        return 0;
    }
    if (name == QLatin1String("--version")) {
        writeText(ConsoleStream::Output, QStringLiteral("wifi-enroll %1\n").arg(toolVersion()));
        return 0;
    }
    for (const Command& command : commands) {
        if (name == QLatin1String(command.name))
            return command.run(arguments.mid(1));
    }
    if (!name.isEmpty())
        writeText(ConsoleStream::Error, QStringLiteral("wifi-enroll: unknown command \"%1\"\n\n")
                                            .arg(wifi_enroll::escapeForConsole(name)));
    printUsage(ConsoleStream::Error);
    return 2;
}
