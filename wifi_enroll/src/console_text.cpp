// Escaping of outside text for console lines.
#include "console_text.h"

namespace wifi_enroll {

namespace {

bool isBreakOrBidiControl(char16_t unit)
{
    return unit == 0x2028 || unit == 0x2029 || (unit >= 0x202A && unit <= 0x202E)
           || (unit >= 0x2066 && unit <= 0x2069);
}

// Upper-case hex with a fixed number of digits.
QString hex(unsigned value, int digits)
{
    // Pads with zeros on the left: 0x7 with two digits gives 07.
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString escapeForConsole(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar character : text) {
        // Works on UTF-16 units. Surrogates match none of the escaped ranges, so a character made
        // of two units passes through whole. Doubling the backslash keeps a name that literally
        // contains \x1B, shown as \\x1B, apart from a real ESC, shown as \x1B.
        const char16_t unit = character.unicode();
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))
            escaped += QStringLiteral("\\x") + hex(unit, 2);
        else if (isBreakOrBidiControl(unit))
            escaped += QStringLiteral("\\u{") + hex(unit, 4) + QLatin1Char('}');
        else if (unit == u'\\')
            escaped += QStringLiteral("\\\\");
        else
            escaped += character;
    }
    return escaped;
}

} // namespace wifi_enroll
