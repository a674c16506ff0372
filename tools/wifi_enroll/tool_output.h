// wifi-enroll's output: text through native_platform's console writer, so that network names
// and messages reach a Windows console as characters, and pipes and files as UTF-8.
#pragma once

#include "console_writer.h"

#include <QByteArray>
#include <QString>

#include <string_view>

using native_platform::ConsoleStream;

// Writes the text exactly as given; outside text in it must already be escaped.
inline void writeText(ConsoleStream stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    native_platform::writeConsole(stream,
                                  std::string_view(bytes.constData(), std::size_t(bytes.size())));
}
