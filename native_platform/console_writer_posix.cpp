// The console writer where standard output and error take UTF-8 bytes as they are.
#include "console_writer.h"

#include <unistd.h>

#include <cstdio>

namespace native_platform {

void writeConsole(ConsoleStream stream, std::string_view utf8Text)
{
    std::FILE* file = stream == ConsoleStream::Output ? stdout : stderr;
    std::fwrite(utf8Text.data(), 1, utf8Text.size(), file);
    std::fflush(file);
}

bool drawsColour(ConsoleStream stream)
{
    return isatty(stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void attachParentConsole()
{}

} // namespace native_platform
