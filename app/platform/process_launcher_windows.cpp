// The Windows launcher: a command runs through the system folder's cmd.exe with exactly the
// command line that process_launcher.cpp forms (native_platform starts it).
#include "process_launcher.h"

#include "detached_process.h"

namespace zel {

ProcessStart SystemProcessLauncher::plan(const QString& command, const QStringList& arguments) const
{
    return commandInterpreterStart(command, arguments);
}

bool SystemProcessLauncher::startDetached(const ProcessStart& start)
{
    // Only the command interpreter starts here, and always the system folder's own: a cmd.exe
    // beside the app or in the current folder must never be the one that runs.
    if (start.program.compare(QLatin1String("cmd.exe"), Qt::CaseInsensitive) != 0)
        return false;
    return native_platform::startCommandInterpreter(windowsCommandLine(start).toStdWString()) == 0;
}

} // namespace zel
