// Reading a password from standard input without showing it: wifi-enroll's password line.
// Plain C++ without Qt, so that it cross-builds and is tested under wine.
#pragma once

#include <string>

namespace native_platform {

// The first line of standard input as UTF-8, without its line break. When a person types it
// at a terminal, "Password: " goes to standard error first and the typing is not echoed; on a
// Windows console the characters are read as text, whatever the console's code page. From a
// pipe or file the bytes are taken as they are. Empty at the end of input.
std::string readPasswordLine();

} // namespace native_platform
