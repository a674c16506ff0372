// Storing the controller address as the user chose it, and the message that says so: the same
// for the settings form and for an address the home screen has found.
#pragma once

#include <QFuture>
#include <QString>

namespace zel {

// Stores the text under "ip" as it stands (no trimming, no check); done once the store reports
// the write done.
QFuture<void> storeControllerAddress(const QString& text);

struct SubmittedMessage
{
    QString text; // "Submitted: " and the address
    QString display; // the same, the address isolated and on one line
};
SubmittedMessage submittedMessage(const QString& address);

} // namespace zel
