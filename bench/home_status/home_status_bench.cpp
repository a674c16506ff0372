// The home screen's status on a real LAN (run it inside a network namespace, as run.sh does):
// the time from the home screen shown to its status, the time from "Find controller" to the
// controller found, and the process's CPU ticks while the screen sits idle for 10 s after a check.
// Real services throughout: the kernel, the neighbour table, HTTP, the sweep, the preference file.
//
// home-status-bench RUNS [idle]
#include "platform/services.h"
#include "platform/window_activity.h"
#include "views/home_page.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <sys/times.h>
#include <unistd.h>

namespace {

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

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL Irrigation Control"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    zel::services::registerAll(zel::services::allRegistrations());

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
        if (!state.canFind())
            continue;
        timer.restart();
        state.findController();
        if (!waitFor(&state, "search end", [&] { return !state.searching(); }))
            return 1;
        std::printf("run %d: Find controller to the end of the search %.1f ms: %s\n", run,
                    timer.nsecsElapsed() / 1e6, qPrintable(state.searchResult()));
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
