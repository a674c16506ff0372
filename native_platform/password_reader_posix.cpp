// The password line through termios: echo off while a terminal is read, and back on however
// the read ends: a return, an exception, or a signal that ends or stops the program.
#include "password_reader.h"

#include "console_writer.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <iterator>

namespace native_platform {

namespace {

// Ctrl+C, Ctrl+\, a closed terminal window, kill, and Ctrl+Z. Each would otherwise leave the
// shell without echo, the typing of every later command unseen.
constexpr int watchedSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

// `struct sigaction` names both the call and its argument's type.
using SignalAction = struct sigaction;

// What the signal handler needs, set before it is installed and only read in it.
termios savedSettings{};
termios silentSettings{};

extern "C" void restoreTerminal(int signalNumber)
{
    // Async-signal-safe calls only (tcsetattr, sigaction, sigprocmask, raise, write).
    const int savedErrno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    SignalAction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    SignalAction ours{};
    sigaction(signalNumber, &byDefault, &ours);
    // The prompt's line ends, so that the shell's next prompt starts on a line of its own.
    [[maybe_unused]] const ssize_t lineEnded = write(STDERR_FILENO, "\n", 1);
    // Delivered with its default action as soon as it is unblocked: the program ends, or stops.
    sigset_t just{};
    sigemptyset(&just);
    sigaddset(&just, signalNumber);
    raise(signalNumber);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    // Only a stop comes back here, when the program is continued (fg): the prompt is still
    // waiting, so echo goes off again and the handler is put back.
    sigaction(signalNumber, &ours, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &silentSettings);
    constexpr char prompt[] = "Password: ";
    [[maybe_unused]] const ssize_t prompted = write(STDERR_FILENO, prompt, sizeof prompt - 1);
    errno = savedErrno;
}

// Echo off for its lifetime, with the signal handlers that put it back on.
class SilentTerminal
{
public:
    explicit SilentTerminal(const termios& saved)
    {
        savedSettings = saved;
        silentSettings = saved;
        silentSettings.c_lflag &= static_cast<tcflag_t>(~ECHO);
        SignalAction handler{};
        handler.sa_handler = restoreTerminal;
        sigemptyset(&handler.sa_mask);
        // The other watched signals wait while one is handled, so that neither undoes the
        // other's restoring halfway; the read goes on after a stop.
        for (const int each : watchedSignals)
            sigaddset(&handler.sa_mask, each);
        handler.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(watchedSignals); ++i) {
            sigaction(watchedSignals[i], nullptr, &m_previous[i]);
            // A signal the program ignores (nohup's SIGHUP) stays ignored.
            m_installed[i] = m_previous[i].sa_handler != SIG_IGN
                             && sigaction(watchedSignals[i], &handler, nullptr) == 0;
        }
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silentSettings);
    }
    SilentTerminal(const SilentTerminal&) = delete;
    SilentTerminal& operator=(const SilentTerminal&) = delete;

    ~SilentTerminal()
    {
        // The terminal first: a signal after this point finds it restored already.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
        for (std::size_t i = 0; i < std::size(watchedSignals); ++i) {
            if (m_installed[i])
                sigaction(watchedSignals[i], &m_previous[i], nullptr);
        }
    }

private:
    SignalAction m_previous[std::size(watchedSignals)]{};
    bool m_installed[std::size(watchedSignals)]{};
};

} // namespace

std::string readPasswordLine()
{
    termios saved{};
    const bool silenced = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
    std::string line;
    if (silenced) {
        writeConsole(ConsoleStream::Error, "Password: ");
        {
            const SilentTerminal silent(saved);
            std::getline(std::cin, line);
        }
        // The Enter key was not echoed either.
        writeConsole(ConsoleStream::Error, "\n");
    } else {
        std::getline(std::cin, line);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace native_platform
