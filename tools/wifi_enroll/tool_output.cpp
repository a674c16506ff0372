// wifi-enroll's writing to standard output and error, and where colour goes.
#include "tool_output.h"

#include <QByteArray>
#include <QtGlobal>

#include <string_view>

namespace {

bool decideColour(ConsoleStream stream)
{
    if (!qEnvironmentVariableIsEmpty("NO_COLOR"))
        return false;
    if (qEnvironmentVariable("TERM") == QLatin1String("dumb"))
        return false;
    return native_platform::drawsColour(stream);
}

} // namespace

bool colourWanted(ConsoleStream stream)
{
    // Both streams are decided on the first call, whichever one it asks about; later changes to
    // NO_COLOR or TERM have no effect.
    static const bool output = decideColour(ConsoleStream::Output);
    static const bool error = decideColour(ConsoleStream::Error);
    return stream == ConsoleStream::Output ? output : error;
}

QString withoutColour(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\x1b' && i + 1 < text.size() && text[i + 1] == u'[') {
            // For ESC [1;31mA the scan starts at index 2 and stops at the m, index 6. The loop's
            // own increment then moves on to the A.
            qsizetype end = i + 2;
            while (end < text.size()
                   && ((text[end] >= u'0' && text[end] <= u'9') || text[end] == u';'))
                ++end;
            // Another final letter, as in ESC [2J, or text that ends too early is no colour code:
            // the ESC is kept and the scan goes on with the next character.
            if (end < text.size() && text[end] == u'm') {
                i = end;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

void writeText(ConsoleStream stream, const QString& text)
{
    // Named because the string_view below only points into it.
    const QByteArray bytes = (colourWanted(stream) ? text : withoutColour(text)).toUtf8();
    native_platform::writeConsole(stream,
                                  std::string_view(bytes.constData(), std::size_t(bytes.size())));
}
