// "Does an HTTP server answer at this address?": the finder's check that a neighbour entry is
// the controller and not only a host that once had its hardware address.
#pragma once

#include <QHostAddress>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pc_network {

class HttpChecker
{
public:
    virtual ~HttpChecker() = default;
    // Calls `done` once, later and on this thread, with whether any HTTP answer came; never after
    // cancelAll() or the checker's destruction.
    virtual void check(const QHostAddress& address, std::function<void(bool answered)> done) = 0;
    virtual void cancelAll() = 0;
};

// Whether the first bytes of an answer are an HTTP status line: decided (and how), or not yet.
// Any status counts; anything else (another protocol, a line that is no status) does not.
enum class StatusLineVerdict { undecided, http, notHttp };
StatusLineVerdict judgeStatusLine(const QByteArray& start);

// GET http://<address>/ on port 80 over a socket of its own, without a proxy, following no
// redirect, for at most timeoutMilliseconds in all. The verdict comes with the status line (any
// status counts, a redirect or an error page too; a refused connection, silence or another
// protocol do not), and the connection is closed at that moment: no header after it and no body
// is read, and at most maxAnswerBytes are taken before a verdict.
class NetworkHttpChecker final : public QObject, public HttpChecker
{
    Q_OBJECT
public:
    static constexpr int maxAnswerBytes = 16 * 1024;

    explicit NetworkHttpChecker(int timeoutMilliseconds = 2000, QObject* parent = nullptr);
    ~NetworkHttpChecker() override;

    void check(const QHostAddress& address, std::function<void(bool answered)> done) override;
    void cancelAll() override;

    // What the checks hold now and have taken from the network so far: the bounds above, seen
    // from outside.
    int openConnections() const { return int(m_checks.size()); }
    std::int64_t bytesRead() const { return m_bytesRead; }

private:
    struct Check;
    void read(Check* check);
    void finish(Check* check, bool answered);

    int m_timeoutMilliseconds;
    std::vector<std::unique_ptr<Check>> m_checks;
    std::int64_t m_bytesRead = 0;
};

} // namespace pc_network
