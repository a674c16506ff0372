// The process launcher: the Windows command line, the Linux choice of network list program,
// and the start-up registration.
#include "fakes/app_test_fixture.h"
#include "platform/process_launcher.h"
#include "platform/services.h"

#include <QtTest>

using namespace zel;

// Checks how a request to show the wireless networks turns into a program start, from pure
// functions up to the launcher object. Table-driven tests pin the text and choices that the free
// functions return, with the desktop and installed programs supplied by a fake lookup. The
// launcher tests then pass in that lookup and a recording start function, so no network program
// opens, and one test starts a real process to check the reported result. The last test goes
// through the service registry, which is shared state, so it clears it before and after. The
// metatype declared here lets a ProcessStart be a column of a test table.
Q_DECLARE_METATYPE(zel::ProcessStart)

namespace {

// Describes a made-up machine: a program in the list resolves to /usr/bin/ plus its name, and one
// that is not gives an empty path, which stands for "not installed". With {"kcmshell5"}, asking
// for kcmshell5 gives /usr/bin/kcmshell5 and asking for kcmshell6 gives nothing.
DesktopLookup lookupWith(const QString& desktop, const QString& kdeVersion,
                         const QStringList& installed)
{
    // The list is captured by value because the returned lookup outlives this function's reference
    // parameter.
    return {desktop, kdeVersion, [installed](const QString& program) {
                return installed.contains(program) ? "/usr/bin/" + program : QString();
            }};
}

} // namespace

// Qt Test runs a slot ending in _data first to fill the table for the slot of the same name, then
// runs that slot once per row. Each QFETCH name must match a column name exactly.
class TestProcessLauncher : public QObject
{
    Q_OBJECT

private slots:
    void windowsArgumentQuoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/c"
                               << "/c";
        QTest::newRow("blank") << "explorer.exe ms-availablenetworks:"
                               << "\"explorer.exe ms-availablenetworks:\"";
        QTest::newRow("tab") << "a\tb"
                             << "\"a\tb\"";
        // An empty argument needs a pair of quotes, or it would disappear from the command line
        // and shift the ones after it.
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \\\"hi\\\"\"";
        // Without the C++ escapes the input is a\"b and the result is "a\\\"b": the backslash is
        // doubled because a quote follows it, and a third one escapes the quote itself.
        QTest::newRow("backslash before quote") << "a\\\"b"
                                                << "\"a\\\\\\\"b\"";
        // The last backslash is doubled, since a single one would escape the closing quote and the
        // argument would run on.
        QTest::newRow("trailing backslash") << "C:\\my dir\\"
                                            << "\"C:\\my dir\\\\\"";
        // Backslashes that precede no quote are literal, and without a blank there is no need for
        // quotes, so the path stays as it is.
        QTest::newRow("inner backslash alone") << "C:\\dir\\x"
                                               << "C:\\dir\\x";
    }

    void windowsArgumentQuoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(quoteWindowsArgument(argument), quoted);
    }

    void windowsStartGoesThroughTheInterpreter_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ProcessStart>("start");
        QTest::addColumn<QString>("commandLine");
        // The command holds a blank but stays one argument after /c. The third member is the same
        // argument list already quoted and joined, without the program name.
        QTest::newRow("no further arguments")
            << QStringList{}
            << ProcessStart{"cmd.exe",
                            {"/c", "explorer.exe ms-availablenetworks:"},
                            "/c \"explorer.exe ms-availablenetworks:\""}
            << "cmd.exe /c \"explorer.exe ms-availablenetworks:\"";
        // Quoting is decided per argument: x stays bare, while "a b" gets quotes.
        QTest::newRow("further arguments")
            << QStringList{"x", "a b"}
            << ProcessStart{"cmd.exe",
                            {"/c", "explorer.exe ms-availablenetworks:", "x", "a b"},
                            "/c \"explorer.exe ms-availablenetworks:\" x \"a b\""}
            << "cmd.exe /c \"explorer.exe ms-availablenetworks:\" x \"a b\"";
    }

    void windowsStartGoesThroughTheInterpreter()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ProcessStart, start);
        QFETCH(QString, commandLine);
        // The rows spell this command out literally, so a changed constant fails here first with a
        // clear difference.
        QCOMPARE(availableNetworksCommand, "explorer.exe ms-availablenetworks:");
        QCOMPARE(commandInterpreterStart(availableNetworksCommand, arguments), start);
        // The line the child receives whole (the wine test checks that it arrives unchanged).
        QCOMPARE(windowsCommandLine(start), commandLine);
    }

    void linuxNetworkListChoice_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("kdeVersion");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");

        // With every candidate installed, the program chosen shows which one a desktop prefers;
        // the shorter lists below take the preferred ones away to reach each fallback.
        const QStringList everything{
            "plasmawindowed",       "kcmshell6",           "kcmshell5", "systemsettings",
            "gnome-control-center", "nm-connection-editor"};
        const QStringList kcm{"kcm_networkmanagement"};
        QTest::newRow("KDE, all there") << "KDE"
                                        << "6" << everything << "/usr/bin/plasmawindowed"
                                        << QStringList{"org.kde.plasma.networkmanagement"};
        // kcmshell5 is listed first, yet kcmshell6 is expected: the KDE version decides, not the
        // order of the list. The next row swaps both to show the same for version 5.
        QTest::newRow("KDE 6 without plasmawindowed")
            << "KDE"
            << "6" << QStringList{"kcmshell5", "kcmshell6", "gnome-control-center"}
            << "/usr/bin/kcmshell6" << kcm;
        QTest::newRow("KDE 5 without plasmawindowed")
            << "KDE"
            << "5" << QStringList{"kcmshell6", "kcmshell5"} << "/usr/bin/kcmshell5" << kcm;
        QTest::newRow("KDE, only the other kcmshell")
            << "KDE"
            << "6" << QStringList{"kcmshell5"} << "/usr/bin/kcmshell5" << kcm;
        QTest::newRow("KDE, only systemsettings")
            << "KDE"
            << "6" << QStringList{"systemsettings", "nm-connection-editor"}
            << "/usr/bin/systemsettings" << kcm;
        // The desktop name is empty here, so the KDE version alone has to mark the session as KDE.
        QTest::newRow("KDE session without XDG_CURRENT_DESKTOP")
            << ""
            << "5" << everything << "/usr/bin/plasmawindowed"
            << QStringList{"org.kde.plasma.networkmanagement"};
        // The other desktop's settings program comes before nm-connection-editor, which is the
        // last resort.
        QTest::newRow("KDE, only GNOME's installed")
            << "KDE"
            << "6" << QStringList{"gnome-control-center", "nm-connection-editor"}
            << "/usr/bin/gnome-control-center" << QStringList{"wifi"};
        QTest::newRow("GNOME, all there")
            << "GNOME"
            << "" << everything << "/usr/bin/gnome-control-center" << QStringList{"wifi"};
        // The desktop can be a colon-separated list, so GNOME must be found as one of its entries.
        QTest::newRow("Ubuntu's GNOME")
            << "ubuntu:GNOME"
            << "" << everything << "/usr/bin/gnome-control-center" << QStringList{"wifi"};
        QTest::newRow("GNOME Flashback")
            << "GNOME-Flashback:GNOME"
            << "" << everything << "/usr/bin/gnome-control-center" << QStringList{"wifi"};
        QTest::newRow("Unity") << "Unity"
                               << "" << everything << "/usr/bin/gnome-control-center"
                               << QStringList{"wifi"};
        QTest::newRow("lower-case name")
            << "gnome"
            << "" << everything << "/usr/bin/gnome-control-center" << QStringList{"wifi"};
        QTest::newRow("GNOME, only KDE's installed")
            << "GNOME"
            << "" << QStringList{"kcmshell6", "nm-connection-editor"} << "/usr/bin/kcmshell6"
            << kcm;
        QTest::newRow("other desktop, KDE's installed")
            << "XFCE"
            << "" << QStringList{"systemsettings", "nm-connection-editor"}
            << "/usr/bin/systemsettings" << kcm;
        // The editor is started without arguments, unlike the settings programs, which are told
        // which page to open.
        QTest::newRow("other desktop, only the editor")
            << "XFCE"
            << "" << QStringList{"nm-connection-editor"} << "/usr/bin/nm-connection-editor"
            << QStringList{};
        QTest::newRow("GNOME, only the editor") << "GNOME"
                                                << "" << QStringList{"nm-connection-editor"}
                                                << "/usr/bin/nm-connection-editor" << QStringList{};
        QTest::newRow("nothing installed") << "GNOME"
                                           << "" << QStringList{} << "" << QStringList{};
    }

    void linuxNetworkListChoice()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, kdeVersion);
        QFETCH(QStringList, installed);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);

        const std::optional<ProcessStart> start =
            networkListStart(lookupWith(desktop, kdeVersion, installed));
        // An empty program in the row means that no start at all is expected, not a start with an
        // empty path.
        if (program.isEmpty()) {
            QVERIFY(!start);
            return;
        }
        QVERIFY(start);
        QCOMPARE(start->program, program);
        QCOMPARE(start->arguments, arguments);
        QVERIFY(start->nativeArguments.isEmpty());
    }

#ifndef Q_OS_WIN
    void linuxLauncherStartsTheChosenProgram()
    {
        QList<ProcessStart> started;
        // The start function captures the local list by reference, so the list is declared before
        // the launcher and outlives it.
        SystemProcessLauncher launcher(lookupWith("GNOME", "", {"gnome-control-center"}),
                                       [&](const ProcessStart& start) {
                                           started << start;
                                           return true;
                                       });
        // The Windows command text serves here only to name the request; the launcher starts the
        // program chosen by the lookup instead.
        launcher.runCommand(availableNetworksCommand, {});
        QCOMPARE(started, (QList<ProcessStart>{{"/usr/bin/gnome-control-center", {"wifi"}, {}}}));
    }

    void linuxLauncherFailures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<QString>("message");
        // Tells a refusal before any start (0) from a start that was tried and failed (1), which
        // the message alone would not prove.
        QTest::addColumn<int>("starts");
        QTest::newRow("nothing installed") << availableNetworksCommand << QStringList{} << true
                                           << "No program to show the wireless networks is "
                                              "installed (looked for the KDE and GNOME "
                                              "network settings and nm-connection-editor)"
                                           << 0;
        QTest::newRow("start fails")
            << availableNetworksCommand << QStringList{"nm-connection-editor"} << false
            << "Could not start /usr/bin/nm-connection-editor" << 1;
        // A program is installed and starting would work, so the command itself is the only reason
        // left for the failure.
        QTest::newRow("unknown command is not given to a shell")
            << "rm -rf ~" << QStringList{"nm-connection-editor"} << true
            << "Cannot run \"rm -rf ~\" on this system" << 0;
    }

    void linuxLauncherFailures()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, installed);
        QFETCH(bool, startWorks);
        QFETCH(QString, message);
        QFETCH(int, starts);
        int started = 0;
        SystemProcessLauncher launcher(lookupWith("GNOME", "", installed),
                                       [&](const ProcessStart&) {
                                           ++started;
                                           return startWorks;
                                       });
        try {
            launcher.runCommand(command, {});
            // QFAIL returns from the test, so a call that throws nothing fails here and does not
            // reach the count below.
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
        QCOMPARE(started, starts);
    }

    // Harmless stand-ins for the network list: a program that exists and one that does not.
    void realStartReportsWhetherTheProcessStarted()
    {
        const QString truePath = QStandardPaths::findExecutable("true");
        if (truePath.isEmpty())
            QSKIP("no 'true' on PATH");
        // The start is detached, so the result tells only whether the process came up, not how it
        // ended.
        QVERIFY(SystemProcessLauncher::startDetached({truePath, {}, {}}));
        QVERIFY(
            !SystemProcessLauncher::startDetached({"/nonexistent/zel-no-such-program", {"x"}, {}}));
    }
#endif

    void registrationPutsTheSystemLauncherInPlace()
    {
        // Drops whatever was registered earlier, so the launcher found below can only come from
        // this registration.
        services::clear();
        testing::DiagnosticsCapture diagnostics;
        services::registerAll({services::processLauncherRegistration()});
        QVERIFY(diagnostics.startup.isEmpty());
        // The cast gives null for any other implementation, so this checks the concrete type as
        // well as the presence of a launcher.
        QVERIFY(std::dynamic_pointer_cast<SystemProcessLauncher>(services::processLauncher()));
        QCOMPARE(services::processLauncherRegistration().serviceName, "process launcher");
        services::clear();
        // After clearing, asking for the launcher must throw instead of handing out the old one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, services::processLauncher());
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestProcessLauncher)
#include "tst_process_launcher.moc"
