// The window's size, position and maximised state, kept per user in the app's preferences and
// restored only where it can still be seen.
#pragma once

#include "preference_store.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <memory>

#include <optional>

class QWindow;

namespace zel {

struct WindowGeometry
{
    QRect normal; // the restored (not maximised) frame's inner area, in screen coordinates
    bool maximized = false;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

inline constexpr QSize defaultWindowSize{420, 760};

// Where the window opens: the saved geometry when that area lies wholly on one connected screen;
// otherwise the default size (no larger than the primary screen's available area) centred on it.
// `screens` are the screens' geometries; `primaryAvailable` the primary's available area.
WindowGeometry placeWindow(const std::optional<WindowGeometry>& saved, const QList<QRect>& screens,
                           const QRect& primaryAvailable);

// The stored geometry; absent when none was stored or it does not read as one.
std::optional<WindowGeometry> storedWindowGeometry(const PreferenceStore& store);
void storeWindowGeometry(PreferenceStore& store, const WindowGeometry& geometry);

// Places and shows the window as the store says (without a store: the default place), then
// keeps its last normal geometry and stores it when the application is about to quit.
void showWithKeptGeometry(QWindow& window, std::shared_ptr<PreferenceStore> store);

} // namespace zel
