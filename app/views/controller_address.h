// Storing the controller address as the user chose it, and the message that says so: the same
// for the settings form and for an address the home screen has found.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace zel {

// Stores the text under "ip" as it stands (no trimming, no check); done once the store reports
// the write done.
QFuture<void> storeControllerAddress(const QString& text);

struct SubmittedMessage;

// Stores the text as storeControllerAddress does, then calls `stored` or, after a failure (also
// reported on the console, where the support report finds it), `notSaved` with the message to
// show; either only while `screen` still exists.
void storeControllerAddressFor(QObject* screen, const QString& text, std::function<void()> stored,
                               std::function<void(const SubmittedMessage&)> notSaved);

struct SubmittedMessage
{
    QString text; // "Submitted: " and the address
    QString display; // the same, the address isolated and on one line
};
SubmittedMessage submittedMessage(const QString& address);

// "The address could not be saved: " and why (the store's reason, else the error's text), ".".
SubmittedMessage notSavedMessage(const std::exception& error);

// Under the settings field: whether the card can open the text as it stands, and the host to use
// in its place when the text is a browser address or carries blanks.
struct AddressAdvice
{
    // Empty when the text is an IPv4 address or a host name (or empty: nothing typed yet).
    QString hint;
    // The same as drawn: the text isolated and on one line.
    QString hintDisplay;
    // The host of a URL or of the trimmed text; empty when there is none to offer.
    QString suggestion;
};
AddressAdvice addressAdvice(const QString& text);

} // namespace zel
