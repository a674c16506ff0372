// The POSIX password prompt on a pseudo-terminal: whatever ends or stops the prompt (Enter,
// Ctrl+C and every other signal that ends a program, Ctrl+Z), the terminal gets its echo back,
// and what was typed never shows.
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

namespace {

// The stand-in program reading its password line on the slave side of a pseudo-terminal.
class Prompt
{
public:
    Prompt()
    {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            return;
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_child = fork();
        if (m_child == 0) {
            // A process group of its own, in this session: a stop signal is not discarded as
            // it would be for an orphaned group.
            setpgid(0, 0);
            for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                dup2(m_slave, stream);
            close(m_master);
            close(m_slave);
            // As a shell would start it, whatever this test's own runner ignores or blocks.
            for (int each = 1; each < NSIG; ++each)
                signal(each, SIG_DFL);
            sigset_t none{};
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // Ending with SIGQUIT would otherwise leave a core file.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            execl(PASSWORD_PROMPT_STAND_IN, PASSWORD_PROMPT_STAND_IN, "secret", nullptr);
            _exit(127);
        }
    }
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;
    ~Prompt()
    {
        if (m_child > 0 && !m_status) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_master >= 0)
            close(m_master);
        if (m_slave >= 0)
            close(m_slave);
    }

    bool started() const { return m_child > 0; }
    pid_t child() const { return m_child; }

    bool echoOn() const
    {
        termios settings{};
        return tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    void type(const QByteArray& keys) const
    {
        QCOMPARE(write(m_master, keys.constData(), std::size_t(keys.size())), keys.size());
    }

    // Everything the program and the terminal have shown so far.
    QByteArray shown()
    {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(m_master, buffer, sizeof buffer)) > 0)
            m_shown.append(buffer, got);
        return m_shown;
    }

    // The child's wait status once it ended, else nothing; asked again, the same answer.
    std::optional<int> ended()
    {
        int status = 0;
        if (!m_status && waitpid(m_child, &status, WNOHANG) == m_child)
            m_status = status;
        return m_status;
    }

    // Whether the child stopped since it was last continued.
    bool stopped()
    {
        int status = 0;
        if (!m_stopped && waitpid(m_child, &status, WNOHANG | WUNTRACED) == m_child)
            m_stopped = WIFSTOPPED(status);
        return m_stopped;
    }

    void resume()
    {
        m_stopped = false;
        kill(m_child, SIGCONT);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    pid_t m_child = -1;
    std::optional<int> m_status;
    bool m_stopped = false;
    QByteArray m_shown;
};

} // namespace

class TestPasswordReaderPosix : public QObject
{
    Q_OBJECT

private slots:
    void enterReadsTheLine();
    void endingSignalRestoresEcho_data();
    void endingSignalRestoresEcho();
    void stopRestoresEchoUntilContinued();
};

void TestPasswordReaderPosix::enterReadsTheLine()
{
    Prompt prompt;
    QVERIFY(prompt.started());
    QTRY_VERIFY(!prompt.echoOn());
    prompt.type("secret\n");
    QTRY_VERIFY(prompt.ended());
    QVERIFY(WIFEXITED(*prompt.ended()));
    QCOMPARE(WEXITSTATUS(*prompt.ended()), 0);
    QVERIFY(prompt.echoOn());
    QVERIFY(prompt.shown().startsWith("Password: "));
    QVERIFY(!prompt.shown().contains("secret"));
}

void TestPasswordReaderPosix::endingSignalRestoresEcho_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("Ctrl+\\") << SIGQUIT;
    QTest::newRow("kill") << SIGTERM;
    QTest::newRow("terminal closed") << SIGHUP;
    QTest::newRow("broken pipe") << SIGPIPE;
    QTest::newRow("user signal 1") << SIGUSR1;
    QTest::newRow("user signal 2") << SIGUSR2;
    QTest::newRow("alarm") << SIGALRM;
    QTest::newRow("virtual timer") << SIGVTALRM;
    QTest::newRow("profiling timer") << SIGPROF;
    QTest::newRow("CPU time limit") << SIGXCPU;
    QTest::newRow("abort") << SIGABRT;
    QTest::newRow("segmentation fault") << SIGSEGV;
    QTest::newRow("power failure") << SIGPWR;
    QTest::newRow("I/O possible") << SIGPOLL;
    QTest::newRow("first real-time signal") << SIGRTMIN;
    QTest::newRow("last real-time signal") << SIGRTMAX;
}

// The program still ends by that signal, as its caller (a shell, a script) expects.
void TestPasswordReaderPosix::endingSignalRestoresEcho()
{
    QFETCH(int, signalNumber);
    Prompt prompt;
    QVERIFY(prompt.started());
    QTRY_VERIFY(!prompt.echoOn());
    prompt.type("sec");
    QCOMPARE(kill(prompt.child(), signalNumber), 0);
    QTRY_VERIFY(prompt.ended());
    QVERIFY(WIFSIGNALED(*prompt.ended()));
    QCOMPARE(WTERMSIG(*prompt.ended()), signalNumber);
    QVERIFY(prompt.echoOn());
    QVERIFY(!prompt.shown().contains("sec"));
}

// Ctrl+Z hands the terminal back to the shell with echo on; `fg` brings the prompt back, silent
// again, and the line typed before and after the stop is read as one.
void TestPasswordReaderPosix::stopRestoresEchoUntilContinued()
{
    Prompt prompt;
    QVERIFY(prompt.started());
    QTRY_VERIFY(!prompt.echoOn());
    prompt.type("sec");
    QCOMPARE(kill(prompt.child(), SIGTSTP), 0);
    QTRY_VERIFY(prompt.stopped());
    QVERIFY(prompt.echoOn());

    prompt.resume();
    QTRY_VERIFY(!prompt.echoOn());
    prompt.type("ret\n");
    QTRY_VERIFY(prompt.ended());
    QVERIFY(WIFEXITED(*prompt.ended()));
    QCOMPARE(WEXITSTATUS(*prompt.ended()), 0);
    QVERIFY(prompt.echoOn());
    QVERIFY(!prompt.shown().contains("sec"));
    QVERIFY(!prompt.shown().contains("ret"));
}

QTEST_GUILESS_MAIN(TestPasswordReaderPosix)
#include "tst_password_reader_posix.moc"
