// "Does an HTTP server answer at this address?": the finder's check that a neighbour entry is
// the controller and not only a host that once had its hardware address.
#pragma once

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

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

// GET http://<address>/ without a proxy, following no redirect, for at most timeoutMilliseconds.
// Any status counts, a redirect or an error page too; a refused connection or a time-out does
// not. The answer's body is never read: the check ends with the status line.
class NetworkHttpChecker final : public QObject, public HttpChecker
{
    Q_OBJECT
public:
    explicit NetworkHttpChecker(int timeoutMilliseconds = 2000, QObject* parent = nullptr);
    ~NetworkHttpChecker() override;

    void check(const QHostAddress& address, std::function<void(bool answered)> done) override;
    void cancelAll() override;

private:
    QNetworkAccessManager* m_manager;
    int m_timeoutMilliseconds;
};

} // namespace pc_network
