// Whether Windows has a program registered to open a URL scheme. Plain C++ without Qt, so
// that it cross-builds and is tested under wine.
#pragma once

#include <string>

namespace native_platform {

// Asks the shell's URL associations for the scheme's "open" command (AssocQueryStringW):
// true when there is one.
bool hasUrlHandler(const std::wstring& scheme);

} // namespace native_platform
