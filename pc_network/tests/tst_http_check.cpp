// The finder's HTTP check against small servers on this namespace's loopback (port 80 needs
// a namespace of its own): any answer counts, silence, refusal and non-HTTP do not, and a
// redirect is not followed.
#include "http_check.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <optional>

using namespace pc_network;

namespace {

// Answers every connection with the given bytes (nothing when empty), and counts connections.
class TinyServer : public QObject
{
public:
    TinyServer(const QString& address, QByteArray answer) : m_answer(std::move(answer))
    {
        QVERIFY(m_server.listen(QHostAddress(address), 80));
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

    void redirectCountsAndIsNotFollowed()
    {
        TinyServer elsewhere(QStringLiteral("127.0.0.2"), "HTTP/1.1 200 OK\r\n\r\n");
        TinyServer server(QStringLiteral("127.0.0.1"),
                          "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.2/\r\n"
                          "Content-Length: 0\r\n\r\n");
        NetworkHttpChecker checker(500);
        QCOMPARE(checkOnce(checker, QStringLiteral("127.0.0.1")), std::optional<bool>(true));
        QTest::qWait(100);
        QCOMPARE(elsewhere.connections, 0);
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
