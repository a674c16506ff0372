// Navigator singleton.
#include "navigator.h"

#include "platform/unhandled_errors.h"
#include "route.h"

#include <QQmlEngine>

namespace zel {

// Turns route names into page signals; QML and C++ share the one object that instance() makes on
// first use.
Navigator::Navigator(QObject* parent) : QObject(parent)
{}

Navigator* Navigator::instance()
{
    static Navigator* navigator = new Navigator(nullptr);
    return navigator;
}

Navigator* Navigator::create(QQmlEngine*, QJSEngine*)
{
    Navigator* navigator = instance();
    // Otherwise the QML engine would own, and could delete, an object that C++ still uses.
    QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}

void Navigator::push(const QString& name)
{
    guarded([&] { emit pushRequested(controller(name).page); });
}

void Navigator::pop()
{
    emit popRequested();
}

} // namespace zel
