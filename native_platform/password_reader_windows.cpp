// The password line on Windows: ReadConsoleW with echo off from a console, bytes from a pipe.
#include "password_reader.h"

#include "console_writer.h"
#include "utf16.h"

#include <windows.h>

#include <atomic>

namespace native_platform {

namespace {

// What the console control handler puts back, set before it is installed.
std::atomic<HANDLE> interruptedConsole{nullptr};
std::atomic<DWORD> interruptedMode{0};

// Ctrl+C, Ctrl+Break or a closed window end the program in the default handler (ExitProcess),
// past every destructor: the console, shared with the shell, would stay without echo. This one
// runs first, on a thread of its own, and lets the default handler go on.
BOOL WINAPI restoreOnControlEvent(DWORD)
{
    SetConsoleMode(interruptedConsole.load(), interruptedMode.load());
    return FALSE;
}

// Puts the console's input mode back however the read ends: a return, an exception, or a
// console control event.
class ConsoleModeRestorer
{
public:
    ConsoleModeRestorer(HANDLE console, DWORD mode) : m_console(console), m_mode(mode)
    {
        interruptedConsole = console;
        interruptedMode = mode;
        SetConsoleCtrlHandler(restoreOnControlEvent, TRUE);
    }
    ConsoleModeRestorer(const ConsoleModeRestorer&) = delete;
    ConsoleModeRestorer& operator=(const ConsoleModeRestorer&) = delete;
    ~ConsoleModeRestorer()
    {
        SetConsoleMode(m_console, m_mode);
        SetConsoleCtrlHandler(restoreOnControlEvent, FALSE);
    }

private:
    HANDLE m_console;
    DWORD m_mode;
};

std::string readFromConsole(HANDLE console, DWORD mode)
{
    writeConsole(ConsoleStream::Error, "Password: ");
    std::wstring line;
    {
        const ConsoleModeRestorer restorer(console, mode);
        SetConsoleMode(console, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT)
                                    & ~DWORD(ENABLE_ECHO_INPUT));
        wchar_t buffer[256];
        for (;;) {
            DWORD read = 0;
            if (!ReadConsoleW(console, buffer, DWORD(std::size(buffer)), &read, nullptr)
                || read == 0)
                break;
            line.append(buffer, read);
            if (line.back() == L'\n')
                break;
        }
        SecureZeroMemory(buffer, sizeof buffer);
    }
    writeConsole(ConsoleStream::Error, "\n");
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
        line.pop_back();
    std::string text = utf8FromUtf16(line);
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return text;
}

// One byte at a time, so that nothing after the line is taken from the pipe.
std::string readFromFile(HANDLE file)
{
    std::string line;
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(file, &byte, 1, &read, nullptr) && read == 1 && byte != '\n')
        line += byte;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::string readPasswordLine()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return {};
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode))
        return readFromConsole(input, mode);
    return readFromFile(input);
}

} // namespace native_platform
