// Route names to screens: the one place where a name becomes a screen.
#pragma once

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace zel {

class RouteNotFoundError : public std::runtime_error
{
public:
    // Fixed text, matched by readers of the console and by tests: do not reword.
    RouteNotFoundError() : std::runtime_error("Error: This route does not exist") {}
};

// What the stack of screens needs to build a screen: its QML component. A push builds a new
// instance, so every push gets a fresh screen state.
struct PageRoute
{
    QUrl page;
};

// Names are whole, case-sensitive texts without a leading slash; anything else throws
// RouteNotFoundError before the stack changes.
PageRoute controller(const QString& name);

} // namespace zel
