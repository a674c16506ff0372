// wifi-enroll's output: text through native_platform's console writer, so that network names
// and messages reach a Windows console as characters, and pipes and files as UTF-8.
#pragma once

#include "console_writer.h"

#include <QString>

using native_platform::ConsoleStream;

// Whether colour codes go to the stream: only to a terminal that draws them, never with NO_COLOR
// set to a value that is not empty (https://no-color.org), never with TERM=dumb. Decided once
// per stream.
bool colourWanted(ConsoleStream stream);

// The text without its colour codes (ESC [ digits and semicolons m). Outside text never holds
// an escape of its own: it is escaped before it is written.
QString withoutColour(const QString& text);

// Writes the text as given, less its colour codes where colourWanted says no; outside text in
// it must already be escaped.
void writeText(ConsoleStream stream, const QString& text);
