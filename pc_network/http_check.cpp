// The finder's HTTP check over Qt's network access manager.
#include "http_check.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace pc_network {

NetworkHttpChecker::NetworkHttpChecker(int timeoutMilliseconds, QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)),
      m_timeoutMilliseconds(timeoutMilliseconds)
{
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

NetworkHttpChecker::~NetworkHttpChecker()
{
    cancelAll();
}

void NetworkHttpChecker::check(const QHostAddress& address, std::function<void(bool)> done)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPath(QStringLiteral("/"));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(m_timeoutMilliseconds);
    QNetworkReply* reply = m_manager->get(request);

    // Whichever comes first decides: the status line (then the rest is not waited for) or the
    // end of the transfer. The reply is the context, so deleting it drops the callback.
    auto finish = [reply, done = std::move(done)]() {
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        reply->disconnect();
        // Deleting a running reply closes its connection; abort() here would report a second
        // error for an error status.
        reply->deleteLater();
        done(answered);
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, finish]() {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            finish();
    });
    connect(reply, &QNetworkReply::finished, reply, finish);
}

void NetworkHttpChecker::cancelAll()
{
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>()) {
        reply->disconnect();
        reply->deleteLater();
    }
}

} // namespace pc_network
