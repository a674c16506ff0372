// Start-up benchmark: starts a Qt Quick program and its yardstick programs in turn on one Xvfb
// server of its own, and prints the median time to first frame and peak RSS of each and the
// ratios of the first to each of the others. The first-frame probe, preloaded into each, prints
// when the first frame is shown and ends the program; this driver takes the time from just before
// fork() to that moment and the peak RSS from wait4().
//
// startup-bench PROBE_LIBRARY RUNS NAME=PROGRAM NAME=PROGRAM [NAME=PROGRAM...]
// The first program is measured against each of the others.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Program
{
    std::string name;
    std::string path;
    std::vector<double> milliseconds;
    std::vector<double> peakMebibytes;
};

struct Sample
{
    double milliseconds;
    double peakMebibytes;
};

constexpr int runTimeoutMs = 60000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "startup-bench: %s\n", what.c_str());
    std::exit(1);
}

// Reads from fd until the text holds `until` or the deadline passes.
std::string readUntil(int fd, const std::string& until, long long deadlineNs)
{
    std::string text;
    char buffer[512];
    while (text.find(until) == std::string::npos) {
        const long long leftMs = (deadlineNs - monotonicNs()) / 1000000;
        if (leftMs <= 0)
            break;
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(leftMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
}

// Xvfb writes its display number to -displayfd once it accepts clients.
pid_t startXvfb(std::string& display)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        fail("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    const std::string text = readUntil(pipeFds[0], "\n", monotonicNs() + 20000000000LL);
    close(pipeFds[0]);
    if (text.empty() || text.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        fail("Xvfb did not start (is the xvfb package installed?)");
    }
    // A character at a time: GCC 12 at -O3 takes ":" + std::string, or an assign of ":", for an
    // overlapping copy (-Wrestrict).
    display.clear();
    display.push_back(':');
    display.append(text, 0, text.find('\n'));
    return pid;
}

std::optional<Sample> runOnce(const Program& program)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        fail("pipe failed");
    const long long startNs = monotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[1]);
        execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    const std::string marker = "first-frame ";
    std::string text = readUntil(pipeFds[0], "\n", startNs + runTimeoutMs * 1000000LL);
    close(pipeFds[0]);

    const std::size_t at = text.find(marker);
    const bool shown = at != std::string::npos && text.find('\n', at) != std::string::npos;
    if (!shown)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    if (!shown) {
        std::fprintf(stderr, "startup-bench: %s showed no frame (exit status %d)\n",
                     program.name.c_str(), status);
        return std::nullopt;
    }
    const long long frameNs = std::atoll(text.c_str() + at + marker.size());
    // ru_maxrss is in KiB on Linux.
    return Sample{static_cast<double>(frameNs - startNs) / 1e6,
                  static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Program parseProgram(const char* argument)
{
    const std::string text = argument;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        fail("programs are given as NAME=PATH, not " + text);
    return Program{text.substr(0, equals), text.substr(equals + 1), {}, {}};
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5)
        fail("usage: startup-bench PROBE_LIBRARY RUNS NAME=PROGRAM NAME=PROGRAM [NAME=PROGRAM...]");
    const std::string probe = argv[1];
    const int runs = std::atoi(argv[2]);
    if (runs < 1)
        fail("RUNS must be at least 1");
    std::vector<Program> programs;
    for (int index = 3; index < argc; ++index)
        programs.push_back(parseProgram(argv[index]));

    // Short: the app's single-instance socket lives under the home's data folder when there is
    // no /run/user folder, and a socket path longer than 107 bytes would make it start without.
    char homeTemplate[] = "/tmp/sb-XXXXXX";
    if (mkdtemp(homeTemplate) == nullptr)
        fail("mkdtemp failed");
    std::string display;
    const pid_t xvfb = startXvfb(display);

    // A fresh home: no settings or caches of the user's. Both programs share it, so the
    // warm-up run below fills the QML disk cache of each before the measured runs.
    setenv("HOME", homeTemplate, 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_CONFIG_HOME");
    const std::string runtimeDir = std::string(homeTemplate) + "/runtime";
    mkdir(runtimeDir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LD_PRELOAD", probe.c_str(), 1);
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_QUICK_BACKEND");

    std::printf("Xvfb on %s, fresh home, 1 warm-up and %d measured runs each, in turn\n",
                display.c_str(), runs);
    bool failed = false;
    for (int run = 0; run <= runs && !failed; ++run) {
        for (Program& program : programs) {
            const std::optional<Sample> sample = runOnce(program);
            if (!sample) {
                failed = true;
                break;
            }
            std::printf("%-8s run %2d: first frame %8.1f ms, peak RSS %7.1f MiB%s\n",
                        program.name.c_str(), run, sample->milliseconds, sample->peakMebibytes,
                        run == 0 ? " (warm-up)" : "");
            std::fflush(stdout);
            if (run > 0) {
                program.milliseconds.push_back(sample->milliseconds);
                program.peakMebibytes.push_back(sample->peakMebibytes);
            }
        }
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(homeTemplate, ignored);
    if (failed)
        return 1;

    std::printf("\nmedian of %d runs     first frame   peak RSS\n", runs);
    for (const Program& program : programs) {
        std::printf("%-20s %9.1f ms %7.1f MiB\n", program.name.c_str(),
                    median(program.milliseconds), median(program.peakMebibytes));
    }
    for (std::size_t other = 1; other < programs.size(); ++other) {
        const std::string label = programs[0].name + "/" + programs[other].name;
        std::printf("ratio %-14s %9.2f x %9.2f x\n", label.c_str(),
                    median(programs[0].milliseconds) / median(programs[other].milliseconds),
                    median(programs[0].peakMebibytes) / median(programs[other].peakMebibytes));
    }
    return 0;
}
