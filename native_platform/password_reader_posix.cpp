// The password line through termios: echo off while a terminal is read.
#include "password_reader.h"

#include "console_writer.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace native_platform {

std::string readPasswordLine()
{
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    const bool silenced = terminal && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (silenced) {
        writeConsole(ConsoleStream::Error, "Password: ");
        termios silent = saved;
        silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    std::getline(std::cin, line);
    if (silenced) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either.
        writeConsole(ConsoleStream::Error, "\n");
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace native_platform
