// The console writer under wine: UTF-16 characters in a console's screen buffer, UTF-8 bytes
// in a pipe, no harm where a stream leads nowhere, and long text cut into pieces between
// characters. Runs under a pseudo-terminal (run_in_console.sh), without which wine gives the
// program no console.
#include <windows.h>

#include <string>
#include <vector>

#include "console_pieces.h"
#include "console_writer.h"
#include "wine_test.h"

using native_platform::consolePieceLength;
using native_platform::ConsoleStream;
using native_platform::writeConsole;

namespace {

// A network name with Greek, Cyrillic, CJK and an emoji (a surrogate pair): none of it fits
// one ANSI code page, so only text written as characters shows it.
const std::string nameUtf8 = "Garten Ωμέγα Привет 日本 🌱 café";
const std::wstring nameUtf16 =
    L"Garten \u03A9\u03BC\u03AD\u03B3\u03B1 \u041F\u0440\u0438\u0432\u0435\u0442 "
    L"\u65E5\u672C \U0001F331 caf\u00E9";

DWORD standardHandleOf(ConsoleStream stream)
{
    return stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

// The report goes to a file (run_in_console.sh), so the stream is pointed at the console here.
std::string consoleCase(ConsoleStream stream)
{
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return "no console: run the test under a pseudo-terminal";
    const DWORD which = standardHandleOf(stream);
    const HANDLE saved = GetStdHandle(which);
    SetStdHandle(which, screen);
    std::string problem;
    // From the start of a fresh row, so that the name sits on one row.
    writeConsole(stream, "\n");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info))
        problem = "GetConsoleScreenBufferInfo failed";
    if (problem.empty()) {
        writeConsole(stream, nameUtf8);
        std::vector<wchar_t> cells(nameUtf16.size() + 4, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, cells.data(), DWORD(cells.size()),
                                    info.dwCursorPosition, &read);
        const std::wstring shown(cells.data(), std::min<std::size_t>(read, nameUtf16.size()));
        if (shown != nameUtf16)
            problem = "the screen shows \"" + visible(shown) + "\", expected \""
                      + visible(nameUtf16) + "\"";
        writeConsole(stream, "\n");
    }
    SetStdHandle(which, saved);
    CloseHandle(screen);
    return problem;
}

std::string pipeCase(ConsoleStream stream)
{
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16))
        return "CreatePipe failed";
    const DWORD which = standardHandleOf(stream);
    const HANDLE saved = GetStdHandle(which);
    SetStdHandle(which, writeEnd);
    // The writer passes bytes on as given, even a byte that is no UTF-8.
    const std::string text = nameUtf8 + " \xFF\n";
    writeConsole(stream, text);
    SetStdHandle(which, saved);
    CloseHandle(writeEnd);

    const std::string received = readToEnd(readEnd);
    CloseHandle(readEnd);
    if (received != text)
        return "the pipe got \"" + visible(received) + "\", expected \"" + visible(text) + "\"";
    return {};
}

// A windowed program started from the Start menu has no standard handles.
std::string nowhereCase(ConsoleStream stream)
{
    const DWORD which = standardHandleOf(stream);
    const HANDLE saved = GetStdHandle(which);
    for (const HANDLE nowhere : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        SetStdHandle(which, nowhere);
        writeConsole(stream, nameUtf8 + "\n");
    }
    SetStdHandle(which, saved);
    return {};
}

struct PiecesCase
{
    const char* name;
    std::wstring text;
    std::size_t limit;
    std::vector<std::size_t> pieces;
};

// U+1F331 is the pair D83C DF31; 8192 is the writer's own limit.
const std::wstring pair = L"\U0001F331";
const PiecesCase piecesCases[] = {
    {"pieces: a short text in one", nameUtf16, 8192, {nameUtf16.size()}},
    {"pieces: a pair across the limit moves whole into the next piece",
     std::wstring(8191, L'a') + pair + L"b",
     8192,
     {8191, 3}},
    {"pieces: a pair that ends at the limit stays",
     std::wstring(8190, L'a') + pair + L"b",
     8192,
     {8192, 1}},
    {"pieces: only pairs, an odd limit", pair + pair + pair, 3, {2, 2, 2}},
    {"pieces: a limit of one still makes progress", pair, 1, {1, 1}},
};

std::string piecesCase(const PiecesCase& test)
{
    std::vector<std::size_t> pieces;
    std::wstring_view left = test.text;
    while (!left.empty() && pieces.size() <= test.text.size()) {
        pieces.push_back(consolePieceLength(left, test.limit));
        left.remove_prefix(pieces.back());
    }
    if (pieces == test.pieces)
        return {};
    std::string got;
    for (const std::size_t piece : pieces)
        got += (got.empty() ? "" : ", ") + std::to_string(piece);
    return "pieces of " + got;
}

} // namespace

int main()
{
    WineTestRun run;
    run.report("console, standard output: UTF-16 characters", consoleCase(ConsoleStream::Output));
    run.report("console, standard error: UTF-16 characters", consoleCase(ConsoleStream::Error));
    run.report("pipe, standard output: UTF-8 bytes as given", pipeCase(ConsoleStream::Output));
    run.report("pipe, standard error: UTF-8 bytes as given", pipeCase(ConsoleStream::Error));
    run.report("no standard output: nothing written, nothing fails",
               nowhereCase(ConsoleStream::Output));
    run.report("no standard error: nothing written, nothing fails",
               nowhereCase(ConsoleStream::Error));
    for (const PiecesCase& test : piecesCases)
        run.report(test.name, piecesCase(test));
    return run.finish();
}
