// The password line on Windows: ReadConsoleW with echo off from a console, bytes from a pipe.
#include "password_reader.h"

#include "console_writer.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string_view>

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

// UTF-8 of the typed UTF-16 units, unit for unit: the Win32 conversion would turn a lone
// surrogate into U+FFFD, a password other than the one typed. Here it becomes its own three
// bytes, which are not UTF-8, so that the caller refuses the line instead of sending it.
std::string utf8OfTyped(std::wstring_view typed)
{
    std::string bytes;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        std::uint32_t unit = static_cast<std::uint16_t>(typed[i]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const std::uint32_t next =
            i + 1 < typed.size() ? static_cast<std::uint16_t>(typed[i + 1]) : 0;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        if (unit < 0x80) {
            bytes += char(unit);
        } else if (unit < 0x800) {
            bytes += char(0xC0 | (unit >> 6));
            bytes += char(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            bytes += char(0xE0 | (unit >> 12));
            bytes += char(0x80 | ((unit >> 6) & 0x3F));
            bytes += char(0x80 | (unit & 0x3F));
        } else {
            bytes += char(0xF0 | (unit >> 18));
            bytes += char(0x80 | ((unit >> 12) & 0x3F));
            bytes += char(0x80 | ((unit >> 6) & 0x3F));
            bytes += char(0x80 | (unit & 0x3F));
        }
    }
    return bytes;
}

PasswordLine readFromConsole(HANDLE console, DWORD mode)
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
            const bool ended = buffer[read - 1] == L'\n';
            // Past the bound the rest of the line is still read, and dropped: left in the
            // console, it would reach the shell as a command once the program ends.
            if (line.size() <= passwordLineLimit)
                line.append(buffer, read);
            if (ended)
                break;
        }
        SecureZeroMemory(buffer, sizeof buffer);
    }
    writeConsole(ConsoleStream::Error, "\n");
    // A line cut short at the bound is refused below, whatever its end.
    if (!line.empty() && line.back() == L'\n')
        line.pop_back();
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();
    PasswordLine result;
    result.bytes = utf8OfTyped(line);
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    if (result.bytes.size() > passwordLineLimit) {
        SecureZeroMemory(result.bytes.data() + passwordLineLimit,
                         result.bytes.size() - passwordLineLimit);
        result.bytes.resize(passwordLineLimit);
        result.tooLong = true;
    }
    return result;
}

// One byte at a time, so that nothing after the line is taken from the pipe.
PasswordLine readFromFile(HANDLE file)
{
    PasswordLine line;
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(file, &byte, 1, &read, nullptr) && read == 1 && byte != '\n') {
        if (line.bytes.size() == passwordLineLimit) {
            line.tooLong = true;
            return line;
        }
        line.bytes += byte;
    }
    if (!line.bytes.empty() && line.bytes.back() == '\r')
        line.bytes.pop_back();
    return line;
}

} // namespace

PasswordLine readPasswordLine()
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
