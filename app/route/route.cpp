// The route table.
#include "route.h"

#include <array>
#include <utility>

namespace zel {

// Searches a fixed table for the name and builds the page's URL from the matching screen, so "one"
// gives a URL ending in StepOnePage.qml.
PageRoute controller(const QString& name)
{
    static const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 5> table{{
        {QLatin1StringView("home"), QLatin1StringView("HomePage")},
        {QLatin1StringView("one"), QLatin1StringView("StepOnePage")},
        {QLatin1StringView("two"), QLatin1StringView("StepTwoPage")},
        {QLatin1StringView("ap"), QLatin1StringView("ApPage")},
        {QLatin1StringView("settings"), QLatin1StringView("SettingsPage")},
    }};
    for (const auto& [routeName, screen] : table) {
        if (name == routeName)
            return PageRoute{QUrl(QStringLiteral("qrc:/ZelIrrigation/views/%1.qml").arg(screen))};
    }
    // The comparison is exact, so an empty name, "Home" and "/home" all end here.
    throw RouteNotFoundError();
}

} // namespace zel
