// The access point mode screen: the manual setup road through the controller's own network.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// What the user does to make the controller open its temporary access point.
QString accessPointInstructions();

// The controller serves its setup page here on its own access point.
inline const QString controllerSetupUrl = QStringLiteral("http://192.168.1.2/#");

// Opens the setup page after asking whether it can be opened. Fails with
// "Could not launch <url>" when the opener says no; nothing is opened then.
QFuture<void> openControllerSetupPage();

class ApPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString instructions READ instructions CONSTANT)

public:
    explicit ApPageState(QObject* parent = nullptr);

    QString instructions() const { return accessPointInstructions(); }

    // Button handlers start their work and return; failures reach the unhandled-error path.
    Q_INVOKABLE void openNetworkList();
    Q_INVOKABLE void openWebBrowser();
};

} // namespace zel
