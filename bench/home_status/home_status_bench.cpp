// The home screen's status on a real LAN (run it inside a network namespace, as run.sh does):
// the time from the home screen shown to its status, the time from "Find controller" to the
// controller found (and where it went: the sweep's start, the hit's HTTP check, the screen's
// progress updates), and the process's CPU ticks while the screen sits idle for 10 s after a
// check.
// Real services throughout: the kernel, the neighbour table, HTTP, the sweep, the preference file.
//
// home-status-bench RUNS [idle | window]
// With "window" the searches run from the app's own window (Main.qml, Material, on the display
// it is given: run it under Xvfb), whose home screen draws every progress update.
#include "controller_finder.h"
#include "platform/services.h"
#include "platform/window_activity.h"
#include "views/home_page.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <sys/times.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(ZelIrrigationPlugin)

namespace {

// When the search's finder reached each phase, from the press of "Find controller".
struct SearchPhases
{
    QElapsedTimer clock;
    double sweepStarted = -1;
    double checkStarted = -1;
    double found = -1;
    int progressSignals = 0;
};
SearchPhases phases;

// The system's finder, watched.
std::unique_ptr<pc_network::ControllerFinder> watchedFinder()
{
    auto finder = std::make_unique<pc_network::ControllerFinder>();
    using Finder = pc_network::ControllerFinder;
    auto at = [] { return phases.clock.nsecsElapsed() / 1e6; };
    QObject::connect(finder.get(), &Finder::stateChanged, finder.get(), [at](Finder::State state) {
        if (state == Finder::State::sweeping)
            phases.sweepStarted = at();
    });
    QObject::connect(finder.get(), &Finder::checking, finder.get(), [at](const QHostAddress&) {
        if (phases.checkStarted < 0)
            phases.checkStarted = at();
    });
    QObject::connect(finder.get(), &Finder::found, finder.get(),
                     [at](const QHostAddress&) { phases.found = at(); });
    QObject::connect(finder.get(), &Finder::progressChanged, finder.get(),
                     [](int, int) { ++phases.progressSignals; });
    return finder;
}

// Runs the event loop until `done` holds, or 60 s pass.
template <typename Done>
bool waitFor(QObject* sender, const char* what, Done done)
{
    Q_UNUSED(sender);
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) {
            std::fprintf(stderr, "home-status-bench: no %s within 60 s\n", what);
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

long cpuTicks()
{
    tms now{};
    times(&now);
    return long(now.tms_utime + now.tms_stime);
}

// One search from `state`, which the home screen shows with its status; false when it hangs.
bool timeSearch(int run, zel::HomePageState& state)
{
    QElapsedTimer timer;
    int screenUpdates = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &state, &zel::HomePageState::searchChanged, [&screenUpdates] { ++screenUpdates; });
    phases = SearchPhases{};
    phases.clock.start();
    timer.start();
    state.findController();
    if (!waitFor(&state, "search end", [&] { return !state.searching(); }))
        return false;
    const double toEnd = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(counting);
    std::printf("run %d: Find controller to the end of the search %.1f ms: %s\n", run, toEnd,
                qPrintable(state.searchResult()));
    std::printf("run %d:   sweep started at %.1f ms, first HTTP check at %.1f ms, found at %.1f "
                "ms, %d progress signals, %d screen updates\n",
                run, phases.sweepStarted, phases.checkStarted, phases.found, phases.progressSignals,
                screenUpdates);
    return true;
}

// The app's window on its home screen, as main() opens it.
int runInWindow(int runs)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/ZelIrrigation/Main.qml")));
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    window->show();
    zel::watchWindow(*zel::services::windowActivity(), *window);
    zel::HomePageState* state = nullptr;
    if (!waitFor(window, "home screen", [&] {
            const auto states = window->findChildren<zel::HomePageState*>();
            state = states.isEmpty() ? nullptr : states.constFirst();
            return state && !state->status().isEmpty() && !state->checking();
        }))
        return 1;
    std::printf("window: %s\n", qPrintable(state->status()));
    for (int run = 1; run <= runs && state->canFind(); ++run) {
        if (!timeSearch(run, *state))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL Irrigation Control"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    zel::services::registerAll(zel::services::allRegistrations());
    zel::services::setControllerFinderFactory(&watchedFinder);
    if (argc > 2 && QByteArray(argv[2]) == "window")
        return runInWindow(runs);

    for (int run = 1; run <= runs; ++run) {
        auto window = std::make_shared<zel::WindowActivity>();
        zel::services::setWindowActivity(window);
        zel::HomePageState state;
        QElapsedTimer timer;
        timer.start();
        state.setOnTop(true);
        window->reportFirstFrame();
        if (!waitFor(&state, "status",
                     [&] { return !state.status().isEmpty() && !state.checking(); }))
            return 1;
        const double toStatus = timer.nsecsElapsed() / 1e6;
        std::printf("run %d: home shown to status %.1f ms: %s\n", run, toStatus,
                    qPrintable(state.status()));
        if (state.canFind() && !timeSearch(run, state))
            return 1;
    }

    // Idle after a check: the screen has no timer of its own, so the process should sleep.
    if (argc > 2 && QByteArray(argv[2]) == "idle") {
        auto window = std::make_shared<zel::WindowActivity>();
        zel::services::setWindowActivity(window);
        zel::HomePageState state;
        state.setOnTop(true);
        window->reportFirstFrame();
        if (!waitFor(&state, "status",
                     [&] { return !state.status().isEmpty() && !state.checking(); }))
            return 1;
        // Let the check's own leftovers (the reply's deletion) go first.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        const long before = cpuTicks();
        QEventLoop idle;
        QTimer::singleShot(10000, &idle, &QEventLoop::quit);
        idle.exec();
        std::printf("idle on home for 10 s after a check: %ld CPU ticks (%ld per second)\n",
                    cpuTicks() - before, sysconf(_SC_CLK_TCK));
    }
    return 0;
}
