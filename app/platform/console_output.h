// The app's console lines: written through native_platform's console writer, so that they
// show correctly encoded on Linux and, once attached, in the Windows console that started
// the app.
#pragma once

#include "console_writer.h"

#include <QString>

namespace zel {

using native_platform::ConsoleStream;

// Writes the line and a line break as UTF-8 text, exactly as given: outside text in it must
// already be escaped. Safe from any thread; a line is written in one piece.
void writeConsoleLine(ConsoleStream stream, const QString& line);

// Once at start-up, before the first line: on Windows the windowed app attaches to the console
// of the program that started it, when there is one (started from the Start menu, there is
// none and the lines go nowhere). Does nothing elsewhere.
void attachParentConsole();

} // namespace zel
