// The home screen: opens the controller's web interface and the maker's site.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The maker's web site; its host is set at build time.
QString zelUrl();
QString zelHost();

// Opens http://<stored controller address>/ after asking whether it can be opened. Fails with
// "Could not launch <url>" when the opener says no; nothing is opened then.
QFuture<void> openControllerWebInterface();

// Opens the maker's site straight away; the opener's answer is ignored.
QFuture<void> openMakerSite();

class HomePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString makerSiteText READ makerSiteText CONSTANT)

public:
    explicit HomePageState(QObject* parent = nullptr);

    QString makerSiteText() const { return zelHost(); }

    // Button handlers start their work and return; failures reach the unhandled-error path.
    Q_INVOKABLE void openWebBrowser();
    Q_INVOKABLE void openWebSite();
};

} // namespace zel
