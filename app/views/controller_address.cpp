// The stored controller address.
#include "controller_address.h"

#include "display_text.h"

#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include "controller_status.h"

#include <QHostAddress>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace zel {

QFuture<void> storeControllerAddress(const QString& text)
{
    return services::preferences()
        .then(longLivedContext(),
              [text](const std::shared_ptr<PreferenceStore>& preferences) {
                  return preferences->setString(controllerAddressKey, text);
              })
        .unwrap();
}

void storeControllerAddressFor(QObject* screen, const QString& text, std::function<void()> stored,
                               std::function<void(const SubmittedMessage&)> notSaved)
{
    // The screen may be popped while the store works: the continuations hang on a long-lived
    // context and look the screen up through a guarded pointer.
    const QPointer<QObject> self(screen);
    QObject* context = longLivedContext();
    storeControllerAddress(text)
        .then(context,
              [self, stored] {
                  if (self)
                      stored();
              })
        .onFailed(context,
                  [self, notSaved](const std::exception& error) {
                      reportUnhandledException(error);
                      if (self)
                          notSaved(notSavedMessage(error));
                  })
        .onFailed(context, [self, notSaved] {
            reportUnhandledError(QStringLiteral("Unknown error"));
            if (self)
                notSaved(notSavedMessage(std::runtime_error("unknown error")));
        });
}

SubmittedMessage submittedMessage(const QString& address)
{
    // Fixed text, matched by tests: do not reword.
    const QString prefix = QStringLiteral("Submitted: ");
    return {prefix + address, prefix + isolated(address)};
}

SubmittedMessage notSavedMessage(const std::exception& error)
{
    const auto* writeError = dynamic_cast<const PreferenceWriteError*>(&error);
    const QString reason = writeError ? writeError->reason() : errorText(error);
    // Fixed text: do not reword.
    const QString prefix = QStringLiteral("The address could not be saved: ");
    return {prefix + reason + QLatin1Char('.'), prefix + isolated(reason) + QLatin1Char('.')};
}

namespace {

// Dotted decimal as the status check reads it, an address no controller can have included: the
// hint is about the form of the text, the home screen's status about the address.
bool ipv4Form(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol
           && address.toString() == text;
}

bool addressForm(const QString& text)
{
    return ipv4Form(text)
           || pc_network::checkTarget(text).kind == pc_network::CheckTarget::Kind::hostName;
}

} // namespace

AddressAdvice addressAdvice(const QString& text)
{
    if (text.isEmpty() || addressForm(text))
        return {};
    AddressAdvice advice;
    // Fixed text: do not reword.
    const QString prefix =
        QStringLiteral("Not an IPv4 address or host name: the card would open http://");
    advice.hint = prefix + text + QStringLiteral("/");
    advice.hintDisplay = prefix + isolated(text) + QStringLiteral("/");
    const QString trimmed = text.trimmed();
    const QUrl url = trimmed.contains(QStringLiteral("://"))
                         ? QUrl(trimmed, QUrl::StrictMode)
                         : QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    const bool webScheme =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    // Another port, or another scheme's, is another place than the card's http://<host>/.
    const bool cardPort =
        url.port() == -1 || (url.scheme() == QLatin1String("http") && url.port() == 80);
    const QString host = url.host(QUrl::FullyEncoded);
    // Taken from the text, never rewritten: QUrl reads "192.168.1" as 192.168.0.1.
    if (url.isValid() && webScheme && cardPort && addressForm(host) && host != text
        && text.contains(host, Qt::CaseInsensitive))
        advice.suggestion = host;
    return advice;
}

} // namespace zel
