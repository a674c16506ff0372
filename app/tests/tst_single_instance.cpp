// One app per user: a second launch (another process) hands over to the running one, which is
// asked to show itself, and ends with 0; a socket that a crashed app left behind is taken over.
// Every name here is the test's own, so a real running app is never reached.
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

using namespace zel;

namespace {

// The second launch: this test program again, started with the name to hand over to.
const char launchVariable[] = "ZEL_TEST_SECOND_LAUNCH";
constexpr int handedOver = 0;
constexpr int listensItself = 3;

int secondLaunch(const QString& name)
{
    SingleInstance instance(name);
    return instance.handOverOrListen() ? handedOver : listensItself;
}

int launchAnother(const QString& name)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
