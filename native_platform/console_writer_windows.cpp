// The console writer on Windows: WriteConsoleW to a console, UTF-8 bytes to anything else.
#include "console_writer.h"

#include "console_pieces.h"
#include "utf16.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

namespace native_platform {

namespace {

bool leadsSomewhere(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void writeToConsole(HANDLE console, std::string_view utf8Text)
{
    const std::wstring text = utf16FromUtf8(utf8Text);
    const wchar_t* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // Older consoles refuse large writes, so the text goes in bounded pieces.
        const DWORD piece =
            static_cast<DWORD>(consolePieceLength(std::wstring_view(next, left), 8192));
        DWORD written = 0;
        if (!WriteConsoleW(console, next, piece, &written, nullptr) || written == 0)
            return;
        next += written;
        left -= written;
    }
}

void writeToFile(HANDLE file, std::string_view utf8Text)
{
    const char* next = utf8Text.data();
    std::size_t left = utf8Text.size();
    while (left > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, next, piece, &written, nullptr) || written == 0)
            return;
        next += written;
        left -= written;
    }
}

} // namespace

void writeConsole(ConsoleStream stream, std::string_view utf8Text)
{
    const HANDLE handle =
        GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!leadsSomewhere(handle) || utf8Text.empty())
        return;
    // Log lines come from worker threads too; a text written in pieces must not interleave.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
        writeToConsole(handle, utf8Text);
    else
        writeToFile(handle, utf8Text);
}

bool drawsColour(ConsoleStream stream)
{
    const HANDLE handle =
        GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    // Without that mode a console shows the codes as text; it is the user's to turn on.
    return leadsSomewhere(handle) && GetConsoleMode(handle, &mode)
           && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void attachParentConsole()
{
    // ERROR_ACCESS_DENIED: this process has a console already (a console program, or attached
    // before); its handles are in place.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // A windowed program starts with no standard handles unless its parent redirected them;
    // those without one now lead to the parent's console.
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (leadsSomewhere(GetStdHandle(which)))
            continue;
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (leadsSomewhere(console))
            SetStdHandle(which, console);
    }
}

} // namespace native_platform
