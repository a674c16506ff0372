// One app per user: a second launch (another process) hands over to the running one, which is
// asked to show itself, and ends with 0; a socket that a crashed app left behind is taken over.
// Nobody but this user is talked to on either side, and silent connections do not pile up.
// Every name here is the test's own, so a real running app is never reached.
#include "platform/single_instance.h"
#include "platform/single_instance_platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <poll.h>
#include <signal.h>
#endif

using namespace zel;

namespace {

// The second launch: this test program again, started with the name to hand over to ("" for the
// name the app itself would use).
const char launchVariable[] = "ZEL_TEST_SECOND_LAUNCH";
constexpr int handedOver = 0;
constexpr int listensItself = 3;

int secondLaunch(const QString& name)
{
    SingleInstance instance(name.isEmpty() ? singleInstanceName() : name);
    return instance.handOverOrListen() ? handedOver : listensItself;
}

int launchAnother(const QString& name, const QStringList& variables = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // "NAME=value" sets a variable, "NAME" takes it away.
    for (const QString& variable : variables) {
        if (variable.contains(QLatin1Char('=')))
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        else
            environment.remove(variable);
    }
    environment.insert(QString::fromLatin1(launchVariable), name);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    if (!process.waitForStarted())
        return -1;
    // The running app answers from its event loop, which must turn while the launch waits.
    const QDeadlineTimer deadline(30'000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(20);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

#ifndef Q_OS_WIN
constexpr uid_t strangerId = 65534; // nobody

bool isRoot()
{
    return ::geteuid() == 0;
}

sockaddr_un socketAddress(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min(std::size_t(path.size()), sizeof(address.sun_path) - 1));
    return address;
}

// What a child process of another user said through its pipe once it ended; the event loop
// turns meanwhile, for the app's side of the talk.
QByteArray outputOfChild(pid_t child, int pipeEnd)
{
    const QDeadlineTimer deadline(30'000);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QByteArray output;
    char buffer[256];
    ssize_t count = 0;
    while ((count = ::read(pipeEnd, buffer, sizeof buffer)) > 0)
        output.append(buffer, count);
    ::close(pipeEnd);
    return output;
}

// Becomes the stranger, for good: only system calls from here on (the parent has threads).
void becomeStranger()
{
    if (::setgid(strangerId) != 0 || ::setuid(strangerId) != 0)
        ::_exit(2);
}
#endif

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString testName(const char* name) const
    {
#ifdef Q_OS_WIN
        return QStringLiteral("zel-test-%1-%2")
            .arg(QLatin1String(name))
            .arg(QCoreApplication::applicationPid());
#else
        return m_dir.filePath(QLatin1String(name));
#endif
    }

private slots:
    // The app's own name lies in the test's data folder, never the user's.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    }

    void secondLaunchHandsOverAndEnds()
    {
        const QString name = testName("running");
        SingleInstance running(name);
        QVERIFY(!running.handOverOrListen());
        QVERIFY(running.listening());
        QSignalSpy activated(&running, &SingleInstance::activationRequested);

        QCOMPARE(launchAnother(name), handedOver);
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(launchAnother(name), handedOver);
        QTRY_COMPARE(activated.size(), 2);
    }

    void firstLaunchListens()
    {
        QCOMPARE(launchAnother(testName("nobody")), listensItself);
    }

#ifndef Q_OS_WIN
    // A crash leaves the socket file with nobody listening behind it.
    void staleSocketIsTakenOver()
    {
        const QString name = testName("stale");
        const QByteArray path = QFile::encodeName(name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(std::size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(name));

        SingleInstance restarted(name);
        QVERIFY(!restarted.handOverOrListen());
        QVERIFY(restarted.listening());
        QSignalSpy activated(&restarted, &SingleInstance::activationRequested);
        QCOMPARE(launchAnother(name), handedOver);
        QTRY_COMPARE(activated.size(), 1);
    }
#endif

#ifndef Q_OS_WIN
    // Another user listens at the path and answers "ok" to anything: the launch tells it
    // nothing, does not end, and takes the path over (the folder is this user's).
    void strangerAtThePathIsNotHandedOver()
    {
        if (!isRoot())
            QSKIP("needs root, to run a server as another user");
        const QString name = testName("squatted");
        int heard[2];
        int ready[2];
        QVERIFY(::pipe(heard) == 0 && ::pipe(ready) == 0);
        const sockaddr_un address = socketAddress(name);
        const pid_t stranger = ::fork();
        if (stranger == 0) {
            ::close(heard[0]);
            ::close(ready[0]);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (server < 0
                || ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(2);
            // The kernel takes the listener's credentials at listen().
            becomeStranger();
            if (::listen(server, 8) != 0 || ::write(ready[1], "r", 1) != 1)
                ::_exit(2);
            for (;;) {
                const int connection = ::accept(server, nullptr, nullptr);
                if (connection < 0)
                    ::_exit(2);
                pollfd entry{connection, POLLIN, 0};
                char buffer[64];
                ssize_t count = 0;
                if (::poll(&entry, 1, 3000) > 0)
                    count = ::read(connection, buffer, sizeof buffer);
                if (count > 0 && ::write(heard[1], buffer, std::size_t(count)) < 0)
                    ::_exit(2);
                if (::write(connection, "ok\n", 3) < 0) {} // whoever is still there
                ::close(connection);
            }
        }
        // A failed check must not leave the stranger running.
        auto stopStranger = qScopeGuard([stranger] {
            ::kill(stranger, SIGKILL);
            ::waitpid(stranger, nullptr, 0);
        });
        ::close(heard[1]);
        ::close(ready[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);

        SingleInstance launch(name);
        QVERIFY(!launch.handOverOrListen());
        QVERIFY(launch.listening());
        stopStranger.dismiss();
        ::kill(stranger, SIGKILL);
        QCOMPARE(outputOfChild(stranger, heard[0]), QByteArray());

        // And later launches of this user's reach this one.
        QSignalSpy activated(&launch, &SingleInstance::activationRequested);
        QCOMPARE(launchAnother(name), handedOver);
        QTRY_COMPARE(activated.size(), 1);
    }

    // Another user who can reach the socket (were its folder open) gets no answer and raises
    // no window.
    void strangerLaunchIsRefused()
    {
        if (!isRoot())
            QSKIP("needs root, to connect as another user");
        const QString name = testName("refusing");
        SingleInstance running(name);
        QVERIFY(!running.handOverOrListen());
        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        const QByteArray folder = QFile::encodeName(m_dir.path());
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0777), 0);
        const auto closeFolder = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });

        int answer[2];
        QVERIFY(::pipe(answer) == 0);
        const sockaddr_un address = socketAddress(name);
        const pid_t stranger = ::fork();
        if (stranger == 0) {
            ::close(answer[0]);
            becomeStranger();
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (socket < 0
                || ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address)
                       != 0)
                ::_exit(3);
            if (::write(socket, "activate\n", 9) != 9)
                ::_exit(0); // closed already: refused
            pollfd entry{socket, POLLIN, 0};
            char buffer[64];
            while (::poll(&entry, 1, 5000) > 0) {
                const ssize_t count = ::read(socket, buffer, sizeof buffer);
                if (count <= 0 || ::write(answer[1], buffer, std::size_t(count)) < 0)
                    break;
            }
            ::_exit(0);
        }
        ::close(answer[1]);
        QCOMPARE(outputOfChild(stranger, answer[0]), QByteArray());
        QCOMPARE(activated.size(), 0);
        QCOMPARE(running.openConnections(), 0);
    }

    // Where the socket's folder may be: the runtime folder only when it is this user's and
    // closed to others; else the fallback, made or mended so; never a folder of someone else's.
    void privateFolder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected"); // "runtime", "fallback" or ""
        QTest::addColumn<bool>("needsRoot");

        QTest::newRow("runtime folder closed to others") << "private"
                                                         << "new"
                                                         << "runtime" << false;
        QTest::newRow("runtime folder open to the group") << "group"
                                                          << "new"
                                                          << "fallback" << false;
        QTest::newRow("runtime folder is a link") << "link"
                                                  << "new"
                                                  << "fallback" << false;
        QTest::newRow("no runtime folder") << "missing"
                                           << "new"
                                           << "fallback" << false;
        QTest::newRow("fallback open to others is closed") << "missing"
                                                           << "open"
                                                           << "fallback" << false;
        QTest::newRow("fallback is a link") << "missing"
                                            << "link"
                                            << "" << false;
        QTest::newRow("runtime folder of another user") << "stranger's"
                                                        << "new"
                                                        << "fallback" << true;
        QTest::newRow("fallback of another user") << "missing"
                                                  << "stranger's"
                                                  << "" << true;
    }

    void privateFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QFETCH(bool, needsRoot);
        if (needsRoot && !isRoot())
            QSKIP("needs root, to give a folder to another user");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString target = base.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(target));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0700), 0);
        const auto make = [&](const QString& kind, const QString& path) {
            const QByteArray raw = QFile::encodeName(path);
            if (kind == QLatin1String("missing") || kind == QLatin1String("new"))
                return true;
            if (kind == QLatin1String("link"))
                return QFile::link(target, path);
            if (!QDir().mkdir(path))
                return false;
            const mode_t mode = kind == QLatin1String("group")  ? 0750
                                : kind == QLatin1String("open") ? 0755
                                                                : 0700;
            if (::chmod(raw.constData(), mode) != 0)
                return false;
            return kind != QLatin1String("stranger's")
                   || ::chown(raw.constData(), strangerId, strangerId) == 0;
        };
        const QString runtimePath = base.filePath(QStringLiteral("runtime"));
        const QString fallbackPath = base.filePath(QStringLiteral("data/run"));
        QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("data"))));
        QVERIFY(make(runtime, runtimePath));
        QVERIFY(make(fallback, fallbackPath));

        const QString chosen = instance_platform::privateFolder(runtimePath, fallbackPath);
        const QString wanted = expected == QLatin1String("runtime")    ? runtimePath
                               : expected == QLatin1String("fallback") ? fallbackPath
                                                                       : QString();
        QCOMPARE(chosen, wanted);
        if (!chosen.isEmpty()) {
            struct stat status
            {};
            QCOMPARE(::lstat(QFile::encodeName(chosen).constData(), &status), 0);
            QVERIFY(S_ISDIR(status.st_mode));
            QCOMPARE(status.st_uid, ::geteuid());
            QCOMPARE(status.st_mode & 0777, mode_t(0700));
        }
    }
#endif

    // The app's own name: launches whose runtime folder variables differ (or that have none)
    // meet when they share the data folder, the preference file's; another data folder is
    // another app.
    void launchesWithOtherRuntimeFoldersMeet()
    {
        const QString name = singleInstanceName();
        QVERIFY(!name.isEmpty());
        SingleInstance running(name);
        QVERIFY(!running.handOverOrListen());
        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        QTemporaryDir runtimeA;
        QTemporaryDir runtimeB;
        QVERIFY(runtimeA.isValid() && runtimeB.isValid());

        QCOMPARE(launchAnother({}, {QStringLiteral("XDG_RUNTIME_DIR=") + runtimeA.path()}),
                 handedOver);
        QCOMPARE(launchAnother({}, {QStringLiteral("XDG_RUNTIME_DIR=") + runtimeB.path()}),
                 handedOver);
        QCOMPARE(launchAnother({}, {QStringLiteral("XDG_RUNTIME_DIR")}), handedOver);
        QTRY_COMPARE(activated.size(), 3);
        QCOMPARE(launchAnother({}, {QStringLiteral("XDG_DATA_HOME=") + m_dir.filePath("other")}),
                 listensItself);
    }

    // Connections that send nothing are closed after a while, and only a few are kept
    // meanwhile; a launch is answered afterwards.
    void silentConnectionsAreClosed()
    {
        const QString name = testName("silent");
        SingleInstance running(name);
        QVERIFY(!running.handOverOrListen());
        constexpr int tried = SingleInstance::maxConnections + 6;
        std::vector<std::unique_ptr<QLocalSocket>> silent;
        for (int index = 0; index < tried; ++index) {
            silent.push_back(std::make_unique<QLocalSocket>());
            silent.back()->connectToServer(name);
            QVERIFY(silent.back()->waitForConnected(5000));
        }
        const auto closed = [&] {
            return int(std::count_if(silent.begin(), silent.end(), [](const auto& socket) {
                return socket->state() == QLocalSocket::UnconnectedState;
            }));
        };
        QTRY_COMPARE(running.openConnections(), SingleInstance::maxConnections);
        QVERIFY(closed() <= tried - SingleInstance::maxConnections);
        QTRY_COMPARE_WITH_TIMEOUT(closed(), tried, 15'000);
        QCOMPARE(running.openConnections(), 0);

        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        QCOMPARE(launchAnother(name), handedOver);
        QTRY_COMPARE(activated.size(), 1);
    }

    // Something that is not a launch gets nothing and raises nothing.
    void strangerIsIgnored()
    {
        const QString name = testName("stranger");
        SingleInstance running(name);
        QVERIFY(!running.handOverOrListen());
        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        QLocalSocket stranger;
        stranger.connectToServer(name);
        QVERIFY(stranger.waitForConnected(5000));
        stranger.write(QByteArray(200, 'x'));
        stranger.flush();
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(activated.size(), 0);
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(launchVariable)) {
        QCoreApplication app(argc, argv);
        return secondLaunch(qEnvironmentVariable(launchVariable));
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
