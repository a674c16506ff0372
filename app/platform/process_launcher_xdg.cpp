// The launcher on Linux and other freedesktop.org systems: the desktop's own network list
// program stands in for the Windows command, started without a shell.
#include "process_launcher.h"

#include <QProcess>

#include <stdexcept>

namespace zel {

ProcessStart SystemProcessLauncher::plan(const QString& command, const QStringList& arguments) const
{
    // Command texts are never handed to a shell here: only the commands we know stand-ins for
    // can run.
    if (command != availableNetworksCommand || !arguments.isEmpty())
        throw std::runtime_error(("Cannot run \"" + command + "\" on this system").toStdString());
    const std::optional<ProcessStart> start = networkListStart(m_lookup);
    if (!start)
        throw std::runtime_error("No program to show the wireless networks is installed "
                                 "(looked for the KDE and GNOME network settings and "
                                 "nm-connection-editor)");
    return *start;
}

bool SystemProcessLauncher::startDetached(const ProcessStart& start)
{
    QProcess process;
    process.setProgram(start.program);
    process.setArguments(start.arguments);
    return process.startDetached();
}

} // namespace zel
