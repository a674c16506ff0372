// Preloaded (LD_PRELOAD) into a Qt Quick program by the start-up benchmark: when the first
// window has shown its first frame, prints "first-frame <CLOCK_MONOTONIC ns>" and ends the
// process on the spot, so the measured program needs no hook of its own. With
// FIRST_FRAME_SMAPS=FILE in the environment it first copies /proc/self/smaps to FILE, to see
// what the memory up to the first frame is made of; with FIRST_FRAME_GRAB=FILE.png it first has
// ImageMagick's import take the window as the X server shows it, to compare first frames.
#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

void copySmaps(const char* path)
{
    const int from = open("/proc/self/smaps", O_RDONLY);
    const int to = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buffer[65536];
    ssize_t count = 0;
    while (from >= 0 && to >= 0 && (count = read(from, buffer, sizeof buffer)) > 0) {
        if (write(to, buffer, static_cast<size_t>(count)) != count)
            break;
    }
    if (from >= 0)
        close(from);
    if (to >= 0)
        close(to);
}

// Runs import (a fixed program, on a window id and a file named by whoever runs the benchmark)
// and waits for it.
void grabWindow(unsigned long long windowId, const char* path)
{
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", windowId);
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("import", "import", "-window", id, path, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
}

void reportAndExit(unsigned long long windowId)
{
    if (const char* path = std::getenv("FIRST_FRAME_GRAB"))
        grabWindow(windowId, path);
    if (const char* path = std::getenv("FIRST_FRAME_SMAPS"))
        copySmaps(path);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "first-frame %lld\n",
                      static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (length > 0 && write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0)
        _exit(3);
    // No teardown: the peak RSS is that of the program up to its first frame.
    _exit(0);
}

// Sees every event of the main thread until a Qt Quick window is shown, then watches that
// window's swaps. frameSwapped comes from the render thread, hence the direct connection.
class ShowWatcher final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
                QCoreApplication::instance()->removeEventFilter(this);
                const unsigned long long windowId = window->winId();
                QObject::connect(
                    window, &QQuickWindow::frameSwapped, window,
                    [windowId] { reportAndExit(windowId); }, Qt::DirectConnection);
            }
        }
        return false;
    }
};

void installWatcher()
{
    auto* app = QCoreApplication::instance();
    app->installEventFilter(new ShowWatcher);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatcher)
