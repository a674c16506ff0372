// Navigation by route name for QML and C++ alike. The root QML connects it to its StackView;
// nothing here touches QML objects.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zel {

class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Navigator(QObject* parent);

    static Navigator* instance();
    static Navigator* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // An unknown name is reported on the unhandled-error path and changes nothing.
    Q_INVOKABLE void push(const QString& name);
    Q_INVOKABLE void pop();

signals:
    void pushRequested(const QUrl& page);
    void popRequested();
};

} // namespace zel
