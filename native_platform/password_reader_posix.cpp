// The password line through termios: echo off while a terminal is read, and back on however
// the read ends: a return, an exception, or a signal that ends or stops the program.
#include "password_reader.h"

#include "console_writer.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace native_platform {

namespace {

// Every signal whose default action ends the program (Ctrl+C, Ctrl+\, a closed terminal window,
// kill, a broken pipe, a timer, a user or real-time signal, a fault), and Ctrl+Z, which stops
// it. Each would otherwise leave the shell without echo, the typing of every later command
// unseen. SIGTTIN and SIGTTOU stay as they are: they stop a prompt sent to the background
// before it touches the terminal, and the kernel repeats that call once it is back in front.
sigset_t watchedSignals()
{
    sigset_t set{};
    sigemptyset(&set);
    for (const int each : {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTSTP})
        sigaddset(&set, each);
#ifdef SIGSTKFLT
    sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigaddset(&set, SIGPWR);
#endif
    // Linux's SIGIO by its other name; where there is only SIGIO (the BSDs) it is ignored.
#ifdef SIGPOLL
    sigaddset(&set, SIGPOLL);
#endif
#ifdef SIGRTMIN
    for (int each = SIGRTMIN; each <= SIGRTMAX; ++each)
        sigaddset(&set, each);
#endif
    return set;
}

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
        // The other watched signals wait while one is handled, so that neither undoes the
        // other's restoring halfway; the read goes on after a stop.
        handler.sa_mask = m_watched;
        handler.sa_flags = SA_RESTART;
        for (int each = 1; each < NSIG; ++each) {
            if (sigismember(&m_watched, each) != 1)
                continue;
            sigaction(each, nullptr, &m_previous[each]);
            // A signal the program ignores (nohup's SIGHUP) stays ignored.
            m_installed[each] =
                m_previous[each].sa_handler != SIG_IGN && sigaction(each, &handler, nullptr) == 0;
        }
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silentSettings);
    }
    SilentTerminal(const SilentTerminal&) = delete;
    SilentTerminal& operator=(const SilentTerminal&) = delete;

    ~SilentTerminal()
    {
        // The terminal first: a signal after this point finds it restored already.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
        for (int each = 1; each < NSIG; ++each) {
            if (m_installed[each])
                sigaction(each, &m_previous[each], nullptr);
        }
    }

private:
    const sigset_t m_watched = watchedSignals();
    SignalAction m_previous[NSIG]{};
    bool m_installed[NSIG]{};
};

// One byte at a time, so that nothing after the line is taken from an input that others
// share (a script's here-document, a file read on by the next command).
PasswordLine readLine()
{
    PasswordLine line;
    for (;;) {
        char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || byte == '\n')
            break;
        if (line.bytes.size() == passwordLineLimit) {
            line.tooLong = true;
            break;
        }
        line.bytes += byte;
    }
    if (!line.tooLong && !line.bytes.empty() && line.bytes.back() == '\r')
        line.bytes.pop_back();
    return line;
}

} // namespace

PasswordLine readPasswordLine()
{
    termios saved{};
    const bool silenced = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (!silenced)
        return readLine();
    writeConsole(ConsoleStream::Error, "Password: ");
    PasswordLine line;
    {
        const SilentTerminal silent(saved);
        line = readLine();
    }
    // The Enter key was not echoed either.
    writeConsole(ConsoleStream::Error, "\n");
    return line;
}

} // namespace native_platform
