// The app's console lines over native_platform's console writer.
#include "console_output.h"

namespace zel {

void writeConsoleLine(ConsoleStream stream, const QString& line)
{
    const QByteArray text = (line + QLatin1Char('\n')).toUtf8();
    native_platform::writeConsole(stream,
                                  std::string_view(text.constData(), std::size_t(text.size())));
}

void attachParentConsole()
{
    native_platform::attachParentConsole();
}

} // namespace zel
