// The password reader under wine: typed into the console (WriteConsoleInputW) it is read as
// text and not echoed; from a pipe it is the first line's bytes, as they are and bounded. Runs
// under a pseudo-terminal (run_in_console.sh), without which wine gives the program no console.
#include <windows.h>

#include <string>
#include <vector>

#include "console_writer.h"
#include "password_reader.h"
#include "wine_test.h"

using native_platform::readPasswordLine;

namespace {

// Outside the console's code page (the euro sign, an emoji as a surrogate pair), with a blank.
const std::wstring typedText = L"p\u00E4ss\u20AC \U0001F511x";
// The same text as typedText in 14 bytes: the umlaut takes two, the euro sign three and the emoji
// four, where the wide string has 9 units.
const std::string typedTextUtf8 = "päss€ 🔑x";

// Builds a key-down event only. The character travels in UnicodeChar, so ordinary text can be sent
// with virtual key 0, whatever the keyboard layout.
INPUT_RECORD keyPress(wchar_t character, WORD virtualKey)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

// Reads whole rows as one run of cells with no breaks between them: two rows of an 80-column
// screen give up to 160 characters, blanks included.
std::wstring screenRows(HANDLE screen, COORD from, SHORT rows)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::vector<wchar_t> cells(std::size_t(info.dwSize.X) * std::size_t(rows), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), DWORD(cells.size()), from, &read);
    return std::wstring(cells.data(), read);
}

// The report goes to a file (run_in_console.sh), so standard input and error are pointed at
// the console here.
std::string consoleCase(const std::wstring& typed, const std::string& typedUtf8)
{
    // CONIN$ and CONOUT$ open the console itself, even when the standard handles are redirected.
    // Write access to the input is needed to queue key events.
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD modeBefore = 0;
    // GetConsoleMode also fails on an invalid input handle, so this one test covers both opens.
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &modeBefore))
        return "no console: run the test under a pseudo-terminal";
    const HANDLE savedInput = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE savedError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_ERROR_HANDLE, screen);
    // Keys still waiting from before would be read as the start of the password.
    FlushConsoleInputBuffer(input);
    // The line break moves the cursor to the first column, so that the prompt can be expected at
    // position 0 of the rows read back.
    native_platform::writeConsole(native_platform::ConsoleStream::Error, "\n");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Taken before the read, because the cursor has moved on by the time the screen is examined.
    GetConsoleScreenBufferInfo(screen, &info);

    std::vector<INPUT_RECORD> keys;
    // One event for each UTF-16 unit, so the emoji arrives as two key presses and a lone surrogate
    // can be typed as well.
    for (const wchar_t c : typed)
        keys.push_back(keyPress(c, 0));
    // Enter has to be queued before readPasswordLine is called: the same thread does both, and the
    // read would otherwise wait for a line that never ends.
    keys.push_back(keyPress(L'\r', VK_RETURN));
    DWORD written = 0;
    WriteConsoleInputW(input, keys.data(), DWORD(keys.size()), &written);

    const std::string password = readPasswordLine().bytes;
    const std::wstring shown = screenRows(screen, info.dwCursorPosition, 2);
    DWORD modeAfter = 0;
    GetConsoleMode(input, &modeAfter);
    // The saved handles go back before the console handles are closed, so the standard handles do
    // not point at closed ones when the next case runs.
    SetStdHandle(STD_INPUT_HANDLE, savedInput);
    SetStdHandle(STD_ERROR_HANDLE, savedError);
    CloseHandle(screen);
    CloseHandle(input);

    if (password != typedUtf8)
        return "read \"" + visible(password) + "\", expected \"" + visible(typedUtf8) + "\"";
    if (shown.find(L"Password: ") != 0)
        return "no prompt at the start of the row: \"" + visible(shown.substr(0, 40)) + "\"";
    // Fragments are searched for, so a partial echo is caught too. Neither occurs in the prompt.
    if (shown.find(L"p\u00E4ss") != std::wstring::npos
        || shown.find(L"\u20AC") != std::wstring::npos)
        return "the typed password shows on the screen: \"" + visible(shown.substr(0, 40)) + "\"";
    if (modeAfter != modeBefore)
        return "the console's input mode was not restored";
    return {};
}

// One row of the table: the bytes written to the pipe, and what must come back as the password,
// remain unread and be said about the length. Rows that leave out tooLong expect false.
struct PipeCase
{
    const char* name;
    std::string input;
    std::string password;
    std::string leftInPipe;
    bool tooLong = false;
};

const std::size_t limit = native_platform::passwordLineLimit;

// The NUL row gives its lengths, 10 and 9, because a string built from a bare literal would stop
// at the NUL. In the last row limit + 10 bytes go in, limit come back and 9 are left: the reader
// takes one byte past the bound, and no more, to tell that the line is too long.
const PipeCase pipeCases[] = {
    {"pipe: CRLF line, the rest stays unread", "p\xC3\xA4ss\xE2\x82\xAC\r\nnext line\n",
     "p\xC3\xA4ss\xE2\x82\xAC", "next line\n"},
    {"pipe: LF line", "garden-hose-2024\n", "garden-hose-2024", ""},
    {"pipe: bytes taken as they are", "caf\xE9-latin1\n", "caf\xE9-latin1", ""},
    {"pipe: last line without a line break", "no-newline", "no-newline", ""},
    {"pipe: empty input", "", "", ""},
    {"pipe: a NUL is kept", std::string("pass\0word\n", 10), std::string("pass\0word", 9), ""},
    {"pipe: a line at the bound", std::string(limit, 'k') + "\nrest", std::string(limit, 'k'),
     "rest"},
    {"pipe: past the bound, the rest unread", std::string(limit + 10, 'k'), std::string(limit, 'k'),
     std::string(9, 'k'), true},
};

std::string pipeCase(const PipeCase& test)
{
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // The whole input is written before anyone reads, on this same thread, so it has to fit the
    // pipe's buffer, for which 65536 bytes are requested, or WriteFile would block.
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16))
        return "CreatePipe failed";
    DWORD written = 0;
    if (!test.input.empty())
        WriteFile(writeEnd, test.input.data(), DWORD(test.input.size()), &written, nullptr);
    // Closing the only write end turns the end of the input into the end of the pipe. Without it,
    // the rows with no line break and readToEnd below would wait forever.
    CloseHandle(writeEnd);
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, readEnd);
    const native_platform::PasswordLine line = readPasswordLine();
    SetStdHandle(STD_INPUT_HANDLE, saved);

    // Read after the password from the same pipe, this shows whether the reader took more than its
    // line.
    const std::string rest = readToEnd(readEnd);
    CloseHandle(readEnd);
    if (line.bytes != test.password)
        return "read \"" + visible(line.bytes) + "\", expected \"" + visible(test.password) + "\"";
    if (line.tooLong != test.tooLong)
        return line.tooLong ? "said too long" : "did not say too long";
    if (rest != test.leftInPipe)
        return "left in the pipe \"" + visible(rest) + "\", expected \"" + visible(test.leftInPipe)
               + "\"";
    return {};
}

} // namespace

int main()
{
    WineTestRun run;
    run.report("console: typed text read as UTF-8, not echoed, mode restored",
               consoleCase(typedText, typedTextUtf8));
    // Its own three bytes, which are not UTF-8: the tool refuses them instead of sending U+FFFD.
    run.report("console: a lone surrogate is kept as it came",
               consoleCase(L"p\u00E4ss\xD83Dx", "p\xC3\xA4ss\xED\xA0\xBDx"));
    for (const PipeCase& test : pipeCases)
        run.report(test.name, pipeCase(test));
    return run.finish();
}
