// The finder's HTTP check against small servers on this namespace's loopback (port 80 needs
// a namespace of its own): any answer counts, silence, refusal and non-HTTP do not, and the
// request goes to the address checked and nowhere else: not to a proxy named in the
// environment, not where a redirect points.
#include "http_check.h"

#include <QNetworkProxyFactory>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <optional>

using namespace pc_network;

namespace {

const QString lanAddress = QStringLiteral("192.0.2.10");

// Answers every connection with the given bytes (nothing when empty), and counts connections.
class TinyServer : public QObject
{
public:
    TinyServer(const QString& address, QByteArray answer, quint16 port = 80)
        : m_answer(std::move(answer))
    {
        QVERIFY(m_server.listen(QHostAddress(address), port));
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
                if (m_answer.isEmpty())
                    continue;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    socket->readAll();
                    socket->write(m_answer);
                });
            }
        });
    }
    int connections = 0;

private:
    QTcpServer m_server;
    QByteArray m_answer;
};

// Sets an environment variable for its lifetime.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name)
    {
        if (m_name.isEmpty())
            return;
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_name.isEmpty())
            return;
        if (m_had)
            qputenv(m_name.constData(), m_old);
        else
            qunsetenv(m_name.constData());
    }

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_had = false;
};

std::optional<bool> checkOnce(HttpChecker& checker, const QString& address, int waitMs = 5000)
{
    std::optional<bool> result;
    checker.check(QHostAddress(address), [&result](bool answered) { result = answered; });
    (void)QTest::qWaitFor([&result]() { return result.has_value(); }, waitMs);
    return result;
}

} // namespace

class TestHttpCheck : public QObject
{
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: accept and say nothing
        QTest::addColumn<bool>("counts");

        QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                             << true;
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                             << true;
        QTest::newRow("401: a web page behind a password")
            << QByteArray("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                          "Content-Length: 0\r\n\r\n")
            << true;
        QTest::newRow("a body that never ends")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nabc") << true;
        QTest::newRow("silence") << QByteArray() << false;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false;
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, counts);
        TinyServer server(QStringLiteral("127.0.0.1"), answer);
        NetworkHttpChecker checker(500);
        QCOMPARE(checkOnce(checker, QStringLiteral("127.0.0.1")), std::optional<bool>(counts));
    }

    void refusedDoesNotCount()
    {
        NetworkHttpChecker checker(500);
        QCOMPARE(checkOnce(checker, QStringLiteral("127.0.0.1")), std::optional<bool>(false));
    }

    void initTestCase()
    {
        // An address of this namespace that is not loopback, which Qt never sends to a proxy.
        QProcess ip;
        ip.start(QStringLiteral("ip"), {QStringLiteral("address"), QStringLiteral("replace"),
                                        lanAddress, QStringLiteral("dev"), QStringLiteral("lo")});
        QVERIFY(ip.waitForFinished(10000) && ip.exitCode() == 0);
    }

    // Another listener stands where the request must not go: a proxy that the environment
    // names, or the target of a redirect (which still counts as an answer). It sees nothing.
    void nothingReachesAnotherHost_data()
    {
        QTest::addColumn<QByteArray>("variable"); // empty: none set
        QTest::addColumn<QString>("address"); // checked
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<int>("elsewherePort");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray ok("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("http_proxy")
            << QByteArray("http_proxy") << lanAddress << "127.0.0.3" << 3128 << ok;
        QTest::newRow("HTTP_PROXY")
            << QByteArray("HTTP_PROXY") << lanAddress << "127.0.0.3" << 3128 << ok;
        QTest::newRow("redirect to another host")
            << QByteArray() << "127.0.0.1"
            << "127.0.0.2" << 80
            << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.2/\r\n"
                          "Content-Length: 0\r\n\r\n");
        QTest::newRow("redirect to another port")
            << QByteArray() << "127.0.0.1"
            << "127.0.0.1" << 8080
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:8080/setup\r\n"
                          "Content-Length: 0\r\n\r\n");
    }
    void nothingReachesAnotherHost()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, address);
        QFETCH(QString, elsewhere);
        QFETCH(int, elsewherePort);
        QFETCH(QByteArray, answer);
        TinyServer other(elsewhere, "HTTP/1.1 200 OK\r\n\r\n", quint16(elsewherePort));
        TinyServer server(address, answer);
        const ScopedEnvironment proxy(
            variable.constData(),
            QStringLiteral("http://%1:%2/").arg(elsewhere).arg(elsewherePort).toLatin1());
        // As an application may turn it on for its other requests: the check ignores it.
        QNetworkProxyFactory::setUseSystemConfiguration(!variable.isEmpty());
        NetworkHttpChecker checker(500);
        const std::optional<bool> answered = checkOnce(checker, address);
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QCOMPARE(answered, std::optional<bool>(true));
        QTest::qWait(100);
        QCOMPARE(server.connections, 1);
        QCOMPARE(other.connections, 0);
    }

    void cancelledCheckNeverCallsBack()
    {
        TinyServer server(QStringLiteral("127.0.0.1"), "HTTP/1.1 200 OK\r\n\r\n");
        NetworkHttpChecker checker(500);
        bool called = false;
        checker.check(QHostAddress(QStringLiteral("127.0.0.1")),
                      [&called](bool) { called = true; });
        checker.cancelAll();
        QTest::qWait(300);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestHttpCheck)
#include "tst_http_check.moc"
