// The system process launcher, the Windows command line and the Linux choice of network list
// program. What a command runs as and how it starts is the platform's:
// process_launcher_windows.cpp, process_launcher_xdg.cpp.
#include "process_launcher.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

#include <stdexcept>

namespace zel {

// Copies the text character by character and counts the backslashes just before the current one,
// because only a quote decides whether they need doubling. For example, a\"b has one backslash
// before its quote, so two more go in and the result is "a\\\"b".
QString quoteWindowsArgument(const QString& argument)
{
    // Without the pair of quotes an empty argument would vanish from the joined line and the later
    // ones would move up a place.
    if (argument.isEmpty())
        return QStringLiteral("\"\"");
    if (!argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t'))
        && !argument.contains(QLatin1Char('"')))
        return argument;

    // Backslashes are literal unless they precede a quote, where each one must be doubled.
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
        } else if (c == QLatin1Char('"')) {
            // The run is already copied once, so adding its length again doubles it, and the one
            // extra escapes the quote appended below.
            quoted += QString(backslashes + 1, QLatin1Char('\\'));
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        quoted += c;
    }
    quoted += QString(backslashes, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

ProcessStart commandInterpreterStart(const QString& command, const QStringList& arguments)
{
    // The command is a single argument, so a command with blanks is quoted as a whole.
    ProcessStart start{QStringLiteral("cmd.exe"), {QStringLiteral("/c"), command}, {}};
    start.arguments += arguments;
    QStringList quoted;
    for (const QString& argument : start.arguments)
        quoted << quoteWindowsArgument(argument);
    // Same list as the arguments, but quoted; the program's name is left out, as
    // windowsCommandLine puts it in front.
    start.nativeArguments = quoted.join(QLatin1Char(' '));
    return start;
}

QString windowsCommandLine(const ProcessStart& start)
{
    QStringList quoted{quoteWindowsArgument(start.program)};
    // A pre-formed tail is already quoted, so it is taken as it stands and wins over the list.
    if (!start.nativeArguments.isEmpty()) {
        quoted << start.nativeArguments;
    } else {
        for (const QString& argument : start.arguments)
            quoted << quoteWindowsArgument(argument);
    }
    return quoted.join(QLatin1Char(' '));
}

DesktopLookup DesktopLookup::system()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return {environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")),
            environment.value(QStringLiteral("KDE_SESSION_VERSION")),
            [](const QString& program) { return QStandardPaths::findExecutable(program); }};
}

namespace {

struct Candidate
{
    QString program;
    QStringList arguments;
};

enum class Desktop { Kde, Gnome, Other };

QList<Candidate> kdeCandidates(const QString& sessionVersion)
{
    const Candidate kcmshell6{QStringLiteral("kcmshell6"),
                              {QStringLiteral("kcm_networkmanagement")}};
    const Candidate kcmshell5{QStringLiteral("kcmshell5"),
                              {QStringLiteral("kcm_networkmanagement")}};
    QList<Candidate> candidates{
        {QStringLiteral("plasmawindowed"), {QStringLiteral("org.kde.plasma.networkmanagement")}}};
    // Only the order depends on the version: anything but exactly "5", an empty one included,
    // tries kcmshell6 first.
    if (sessionVersion == QLatin1String("5"))
        candidates << kcmshell5 << kcmshell6;
    else
        candidates << kcmshell6 << kcmshell5;
    candidates << Candidate{QStringLiteral("systemsettings"),
                            {QStringLiteral("kcm_networkmanagement")}};
    return candidates;
}

QList<Candidate> gnomeCandidates()
{
    return {{QStringLiteral("gnome-control-center"), {QStringLiteral("wifi")}}};
}

// The first desktop named in XDG_CURRENT_DESKTOP that we know decides; KDE sets
// KDE_SESSION_VERSION even where XDG_CURRENT_DESKTOP is missing.
Desktop currentDesktop(const DesktopLookup& lookup)
{
    // With "ubuntu:GNOME" the first name matches nothing and is passed over, and the second
    // decides.
    const QStringList names = lookup.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return Desktop::Kde;
        if (name.startsWith(QLatin1String("GNOME"), Qt::CaseInsensitive)
            || name.compare(QLatin1String("Unity"), Qt::CaseInsensitive) == 0)
            return Desktop::Gnome;
    }
    // Reached when no name matched, so an unknown desktop with a session version set still counts
    // as KDE.
    return lookup.kdeSessionVersion.isEmpty() ? Desktop::Other : Desktop::Kde;
}

} // namespace

std::optional<ProcessStart> networkListStart(const DesktopLookup& lookup)
{
    // Both families go in whatever the desktop is, which sets just their order; an unrecognised
    // desktop gets GNOME's first.
    QList<Candidate> candidates;
    if (currentDesktop(lookup) == Desktop::Kde)
        candidates << kdeCandidates(lookup.kdeSessionVersion) << gnomeCandidates();
    else
        candidates << gnomeCandidates() << kdeCandidates(lookup.kdeSessionVersion);
    candidates << Candidate{QStringLiteral("nm-connection-editor"), {}};

    for (const Candidate& candidate : candidates) {
        // Calling an empty std::function would throw, so a lookup without one finds nothing.
        const QString path =
            lookup.findExecutable ? lookup.findExecutable(candidate.program) : QString();
        if (!path.isEmpty())
            return ProcessStart{path, candidate.arguments, {}};
    }
    return std::nullopt;
}

// The environment is read once, here; later changes to it do not reach this launcher.
SystemProcessLauncher::SystemProcessLauncher()
    : SystemProcessLauncher(DesktopLookup::system(), &SystemProcessLauncher::startDetached)
{}

SystemProcessLauncher::SystemProcessLauncher(DesktopLookup lookup, Starter starter)
    : m_lookup(std::move(lookup)), m_starter(std::move(starter))
{}

void SystemProcessLauncher::runCommand(const QString& command, const QStringList& arguments)
{
    const ProcessStart start = plan(command, arguments);
    // A missing starter counts as a failed start; an exception from plan passes through before
    // anything is started.
    if (!m_starter || !m_starter(start))
        throw std::runtime_error(("Could not start " + start.program).toStdString());
}

} // namespace zel
