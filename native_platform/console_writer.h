// Standard output and error as the app and wifi-enroll write them: UTF-8 text in, the right
// encoding out on every platform. Plain C++ without Qt, so that it cross-builds and is tested
// under wine.
#pragma once

#include <string_view>

namespace native_platform {

enum class ConsoleStream { Output, Error };

// Writes the text exactly as given (callers escape outside text and add the line break). On
// Windows a console gets it as UTF-16 characters, so names outside the console's code page
// survive; a pipe or file gets the UTF-8 bytes. Where the stream leads nowhere (a windowed
// program started from the Start menu) nothing is written and nothing fails. Safe from any
// thread: one call's text is not interleaved with another's.
void writeConsole(ConsoleStream stream, std::string_view utf8Text);

// Whether the stream leads to a terminal that draws colour codes: a POSIX terminal, or a
// Windows console that has virtual-terminal processing on. Never a pipe or a file.
bool drawsColour(ConsoleStream stream);

// A windowed Windows program gets no console of its own. This attaches it to the console of
// the program that started it (cmd.exe, PowerShell), when there is one, so that its lines show
// there; standard output or error that already lead somewhere (a pipe, a file) stay as they
// are. Elsewhere the standard streams are already the parent's, and nothing is done.
void attachParentConsole();

} // namespace native_platform
