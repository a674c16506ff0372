// The finder's HTTP check against small servers on this namespace's loopback (port 80 needs
// a namespace of its own): any answer counts, silence, refusal and non-HTTP do not, and the
// request goes to the address checked and nowhere else: not to a proxy named in the
// environment, not where a redirect points. Hostile servers (endless headers or body, drips,
// stalls) get a verdict, a closed connection and no more than a bounded read.
#include "http_check.h"

#include <QNetworkProxyFactory>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <optional>

using namespace pc_network;

Q_DECLARE_METATYPE(pc_network::StatusLineVerdict)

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

// How a hostile server answers each connection, once it has the request.
enum class Fault {
    stall, // says nothing and keeps the connection open
    dripStatusLine, // "HTTP/1.1 200 OK" one byte at a time
    dripHeaders, // the status line, then header bytes one at a time without end
    endlessHeaders, // the status line, then header lines as fast as they go
    endlessBody, // a huge Content-Length and its body as fast as it goes
    endlessGarbage, // bytes that never make a line
};

class HostileServer : public QObject
{
public:
    explicit HostileServer(Fault fault) : m_fault(fault)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 80));
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        connect(&m_drip, &QTimer::timeout, this, [this]() {
            for (QTcpSocket* socket : m_dripping)
                drip(socket);
        });
        // The status line's 13 bytes take 1.3 s at this pace, far past the tests' deadline.
        m_drip.start(fault == Fault::dripStatusLine ? 100 : 20);
    }
    int connections = 0;
    int closed = 0;
    qint64 sent = 0;

private:
    void serve(QTcpSocket* socket)
    {
        ++connections;
        socket->setParent(this);
        auto close = [this, socket]() {
            if (!socket->property("closed").toBool()) {
                socket->setProperty("closed", true);
                ++closed;
                m_dripping.removeAll(socket);
            }
        };
        connect(socket, &QTcpSocket::disconnected, this, close);
        connect(socket, &QTcpSocket::errorOccurred, this, close);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
            socket->readAll();
            if (socket->property("answering").toBool())
                return;
            socket->setProperty("answering", true);
            switch (m_fault) {
            case Fault::stall: break;
            case Fault::dripStatusLine:
            case Fault::dripHeaders:
                if (m_fault == Fault::dripHeaders)
                    send(socket, "HTTP/1.1 200 OK\r\n");
                m_dripping.append(socket);
                break;
            case Fault::endlessHeaders: send(socket, "HTTP/1.1 200 OK\r\n"); break;
            case Fault::endlessBody:
                send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n");
                break;
            case Fault::endlessGarbage: break;
            }
            if (m_fault == Fault::endlessHeaders || m_fault == Fault::endlessBody
                || m_fault == Fault::endlessGarbage) {
                connect(socket, &QTcpSocket::bytesWritten, socket,
                        [this, socket]() { flood(socket); });
                flood(socket);
            }
        });
    }
    void send(QTcpSocket* socket, const QByteArray& bytes)
    {
        sent += bytes.size();
        socket->write(bytes);
    }
    // Keeps the send buffer full for as long as the connection lasts.
    void flood(QTcpSocket* socket)
    {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        static const QByteArray headerLines =
            QByteArray("X-Filler: ").append(40, 'a').append("\r\n").repeated(256);
        static const QByteArray body(16384, 'b');
        static const QByteArray garbage(16384, 'A');
        while (socket->bytesToWrite() < 65536) {
            send(socket, m_fault == Fault::endlessHeaders ? headerLines
                         : m_fault == Fault::endlessBody  ? body
                                                          : garbage);
        }
    }
    void drip(QTcpSocket* socket)
    {
        static const QByteArray statusLine("HTTP/1.1 200 OK\r\n");
        if (m_fault == Fault::dripStatusLine) {
            const qint64 next = socket->property("dripped").toLongLong();
            socket->setProperty("dripped", next + 1);
            send(socket, statusLine.mid(next % statusLine.size(), 1));
        } else {
            send(socket, "X");
        }
    }

    Fault m_fault;
    QTcpServer m_server;
    QTimer m_drip;
    QList<QTcpSocket*> m_dripping;
};

std::optional<bool> checkOnce(HttpChecker& checker, const QString& address, int waitMs = 5000)
{
    std::optional<bool> result;
    checker.check(QHostAddress(address), [&result](bool answered) { result = answered; });
    (void)QTest::qWaitFor([&result]() { return result.has_value(); }, waitMs);
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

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

    // Each hostile answer gets its verdict; then the connection is gone at both ends and the
    // check has taken no more than its bound, however much the server had to give.
    void hostileServers_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("counts");

        QTest::newRow("stalls") << Fault::stall << false;
        QTest::newRow("drips its status line past the deadline") << Fault::dripStatusLine << false;
        QTest::newRow("drips headers without end") << Fault::dripHeaders << true;
        QTest::newRow("endless header lines") << Fault::endlessHeaders << true;
        QTest::newRow("endless body, huge Content-Length") << Fault::endlessBody << true;
        QTest::newRow("endless bytes without a line") << Fault::endlessGarbage << false;
    }
    void hostileServers()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, counts);
        HostileServer server(fault);
        NetworkHttpChecker checker(300);
        QCOMPARE(checkOnce(checker, QStringLiteral("127.0.0.1")), std::optional<bool>(counts));
        QCOMPARE(checker.openConnections(), 0);
        QTRY_COMPARE(server.closed, 1);
        QVERIFY2(checker.bytesRead() <= NetworkHttpChecker::maxAnswerBytes,
                 QByteArray::number(checker.bytesRead()));
        // Nothing more reaches the server or the checker once the connection is gone.
        const qint64 sent = server.sent;
        QTest::qWait(200);
        QCOMPARE(server.sent, sent);
        QVERIFY(checker.bytesRead() <= NetworkHttpChecker::maxAnswerBytes);
        QCOMPARE(server.connections, 1);
    }

    // A silent host costs nothing that outlasts its check: the tenth try still reaches it (an
    // HTTP client's per-host limit of six connections would have been filled by dead replies).
    void silentTriesNeverUseUpTheHost()
    {
        HostileServer server(Fault::stall);
        NetworkHttpChecker checker(100);
        for (int attempt = 1; attempt <= 10; ++attempt) {
            QCOMPARE(checkOnce(checker, QStringLiteral("127.0.0.1")), std::optional<bool>(false));
            QCOMPARE(server.connections, attempt);
        }
        QTRY_COMPARE(server.closed, 10);
        QCOMPARE(checker.openConnections(), 0);
    }

    void statusLines_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<StatusLineVerdict>("verdict");

        using V = StatusLineVerdict;
        QTest::newRow("nothing yet") << QByteArray() << V::undecided;
        QTest::newRow("part of the version") << QByteArray("HTTP/1") << V::undecided;
        QTest::newRow("the code without what follows")
            << QByteArray("HTTP/1.1 200") << V::undecided;
        QTest::newRow("200 OK") << QByteArray("HTTP/1.1 200 OK\r\n") << V::http;
        QTest::newRow("HTTP/1.0 without a reason") << QByteArray("HTTP/1.0 404\r\n") << V::http;
        QTest::newRow("a bare line feed") << QByteArray("HTTP/1.1 500\n") << V::http;
        QTest::newRow("lower case") << QByteArray("http/1.1 200 OK") << V::notHttp;
        QTest::newRow("another protocol") << QByteArray("SSH-2.0") << V::notHttp;
        QTest::newRow("a four-digit code") << QByteArray("HTTP/1.1 2000 OK") << V::notHttp;
        QTest::newRow("a code with a letter") << QByteArray("HTTP/1.1 2x0 OK") << V::notHttp;
        QTest::newRow("an HTML page without a status line") << QByteArray("<html>") << V::notHttp;
    }
    void statusLines()
    {
        QFETCH(QByteArray, start);
        QFETCH(StatusLineVerdict, verdict);
        QCOMPARE(judgeStatusLine(start), verdict);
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
        QCOMPARE(checker.openConnections(), 0);
        // Cancelled before its connection was made: the server never saw it.
        QCOMPARE(server.connections, 0);
    }
};

QTEST_GUILESS_MAIN(TestHttpCheck)
#include "tst_http_check.moc"
