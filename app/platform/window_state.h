// The window's size, position and maximised state, kept per user in the app's preferences and
// restored only where it can still be seen; a first window, and the smallest the window may
// become, fit the screen it opens on whatever its scale, panels and window frame.
#pragma once

#include "preference_store.h"

#include <QList>
#include <QMargins>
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

// A screen in Qt's device-independent pixels, that is already divided by its scale.
struct ScreenArea
{
    QRect geometry;
    QRect available; // less the panels and task bars

    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

inline constexpr QSize defaultWindowSize{420, 760};
// What every screen shows without scrolling; a smaller screen gets a smaller window whose
// screens scroll.
inline constexpr QSize wishedMinimumWindowSize{360, 600};
// The window manager's title bar and borders until the real ones are known (after the window
// has been shown): a little more than common desktops draw, so that the title bar is on screen.
inline constexpr QMargins assumedFrameMargins{8, 40, 8, 8};

// The smallest inner size: the wished one, no larger than `available` less `frame`.
QSize minimumWindowSize(const QRect& available, const QMargins& frame);

// Where the window opens: the saved geometry when that area lies wholly on one connected screen;
// otherwise the default size, no larger than the primary's available area less the frame (and
// no smaller than the minimum), centred there with its frame inside that area.
WindowGeometry placeWindow(const std::optional<WindowGeometry>& saved,
                           const QList<ScreenArea>& screens, const ScreenArea& primary,
                           const QMargins& frame);

// The stored geometry; absent when none was stored or it does not read as one. Stored numbers
// are outside input: each is held to a sane range before any arithmetic.
std::optional<WindowGeometry> storedWindowGeometry(const PreferenceStore& store);
void storeWindowGeometry(PreferenceStore& store, const WindowGeometry& geometry);

// Sets the window's minimum size for its screen and keeps it fitting when the screen changes;
// places and shows the window as the store says (without a store: the default place), corrects
// a first place once the real window frame is known, then keeps its last normal geometry and
// stores it when the application is about to quit.
void showWithKeptGeometry(QWindow& window, std::shared_ptr<PreferenceStore> store);

} // namespace zel
