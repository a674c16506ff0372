// Reading a password from standard input without showing it: wifi-enroll's password line.
// Plain C++ without Qt, so that it cross-builds and is tested under wine.
#pragma once

#include <cstddef>
#include <string>

namespace native_platform {

// The most bytes a password line may hold before its line break. A WiFi password has at most
// 64; the bound keeps input without a line break (a big file, /dev/zero) from being read
// without end.
inline constexpr std::size_t passwordLineLimit = 4096;

struct PasswordLine
{
    // The line without its line break (LF or CR LF), byte for byte as it came: nothing is
    // decoded, replaced or dropped, so the caller sees any byte that is not text. From a Windows
    // console, the typed characters in UTF-8, a lone surrogate as its own three bytes (which no
    // UTF-8 reader accepts). Empty at the end of input.
    std::string bytes;
    // More than passwordLineLimit bytes came before any line break: `bytes` holds only the
    // first passwordLineLimit of them, and the rest is not read.
    bool tooLong = false;
};

// The first line of standard input. When a person types it at a terminal, "Password: " goes
// to standard error first and the typing is not echoed; on a Windows console the characters
// are read as text, whatever the console's code page. From a pipe or file the bytes are taken
// one at a time, so that nothing after the line is consumed.
PasswordLine readPasswordLine();

} // namespace native_platform
