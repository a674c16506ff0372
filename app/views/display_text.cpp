// Drawn form of outside text.
#include "display_text.h"

namespace zel {

QString displayLine(const QString& text)
{
    QString line;
    // One unit in gives one unit out, so this size is exact.
    line.reserve(text.size());
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // The pictures follow the control codes' order: tab, 0x09, gives U+2409.
        if (unit < 0x20)
            line += QChar(char16_t(0x2400 + unit));
        else if (unit == 0x7F)
            line += QChar(char16_t(0x2421));
        else if (unit == 0x85 || unit == 0x2028 || unit == 0x2029)
            line += QChar(char16_t(0x2424));
        else
            line += character;
    }
    return line;
}

QString isolated(const QString& text)
{
    // Separators are replaced first: a raw paragraph separator would end the isolate early.
    return QChar(char16_t(0x2068)) + displayLine(text) + QChar(char16_t(0x2069));
}

} // namespace zel
