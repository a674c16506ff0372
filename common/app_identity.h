// Who the app is: its maker, its name and its version. The app, its support report and the
// tools read them here. The first two also name the app's data folder, where the tools find the
// app's preference file. Free of Qt, so that any program or platform piece can use it.
#pragma once

#include "zel_version.h"

namespace zel_common {

inline constexpr char appOrganizationName[] = "ZEL";
inline constexpr char appApplicationName[] = "ZEL Irrigation Control";
// This build's version, the same number as the Windows version resource and the packages carry.
inline constexpr char appVersion[] = ZEL_VERSION;
// The installed desktop entry's name, by which Wayland desktops match the window to its icon.
inline constexpr char appDesktopFileName[] = "zel-irrigation-control";

} // namespace zel_common
