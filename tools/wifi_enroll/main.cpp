// wifi-enroll: command-line access to the provisioning library. Each command lives in a file
// of its own; this file only picks one by its name.
#include "console_text.h"
#include "find_command.h"
#include "provision_command.h"
#include "scan_command.h"
#include "tool_output.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

struct Command
{
    const char* name;
    const char* summary;
    int (*run)(const QStringList& arguments);
};

const Command commands[] = {
    {"provision", "send a network name and password to a controller in Setup Mode",
     runProvisionCommand},
    {"scan", "list the wireless networks that this computer sees", runScanCommand},
    {"find", "find a controller on the local network by its BSSID", runFindCommand},
};

void printUsage(ConsoleStream stream)
{
    QString text = QStringLiteral("Usage: wifi-enroll COMMAND [OPTIONS]\n\nCommands:\n");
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
    const QString name = arguments.value(1);
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(ConsoleStream::Output);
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
