// Starting other programs without waiting for them: on Windows through the command
// interpreter, on Linux by picking the desktop's own program for the job.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zel {

// The Windows command that opens the system's list of available wireless networks. Linux has
// no such command; the Linux launcher opens the desktop's own list for it instead.
inline const QString availableNetworksCommand =
    QStringLiteral("explorer.exe ms-availablenetworks:");

class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // Runs a command text through the system's command interpreter with the app's own
    // environment and working directory, and returns once the process has started; nobody
    // waits for it. Throws when the process cannot be started.
    virtual void runCommand(const QString& command, const QStringList& arguments) = 0;
};

// A program with its arguments, ready to start. On Windows the arguments are handed over as
// one pre-formed command-line tail, since cmd.exe reads its own quoting.
struct ProcessStart
{
    QString program;
    QStringList arguments;
    QString nativeArguments;

    bool operator==(const ProcessStart&) const = default;
};

// One argument as the Windows C runtime reads it back: quoted when it holds a blank, a tab or
// a quote, or is empty.
QString quoteWindowsArgument(const QString& argument);

// cmd.exe /c "<command>" followed by the further arguments.
ProcessStart commandInterpreterStart(const QString& command, const QStringList& arguments);

// The whole command line that Windows hands to the started program, its own name first, as
// CreateProcessW takes it: `cmd.exe /c "explorer.exe ms-availablenetworks:"`.
QString windowsCommandLine(const ProcessStart& start);

// What the Linux launcher reads about the desktop; tests put their own answers in.
struct DesktopLookup
{
    QString currentDesktop; // XDG_CURRENT_DESKTOP, a colon-separated list
    QString kdeSessionVersion; // KDE_SESSION_VERSION
    std::function<QString(const QString& program)> findExecutable;

    static DesktopLookup system();
};

// The program that shows the desktop's list of wireless networks: the current desktop's own
// first, then any other desktop's that is installed, then nm-connection-editor. Nothing when
// none of them is installed.
std::optional<ProcessStart> networkListStart(const DesktopLookup& lookup);

// The real launcher. Processes start detached, so a network list opened from here stays open
// when the app closes. On Windows every command runs through the system folder's cmd.exe;
// elsewhere only the commands with a known stand-in run (the desktop's network list).
class SystemProcessLauncher final : public ProcessLauncher
{
public:
    // Starts a process and says whether it started.
    using Starter = std::function<bool(const ProcessStart&)>;

    SystemProcessLauncher();
    SystemProcessLauncher(DesktopLookup lookup, Starter starter);

    void runCommand(const QString& command, const QStringList& arguments) override;

    static bool startDetached(const ProcessStart& start);

private:
    // The start for a command on this platform; throws when there is nothing to start.
    ProcessStart plan(const QString& command, const QStringList& arguments) const;

    DesktopLookup m_lookup;
    Starter m_starter;
};

} // namespace zel
