// The detached process start under wine: the child receives the command line exactly as
// given, and the command interpreter is always the system folder's, never a cmd.exe planted
// beside the app or in the current folder. command_line_stand_in.exe, built beside this test,
// plays the child.
#include <windows.h>

#include <string>

#include "detached_process.h"
#include "wine_test.h"

using native_platform::startCommandInterpreter;
using native_platform::startDetachedProcess;

namespace {

const wchar_t* const outputVariable = L"ZEL_STAND_IN_OUTPUT";

std::wstring folderOfThisProgram()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\'));
}

// GetTempPathW ends its answer with a backslash. It is dropped here because callers put their own
// in front of the file name.
std::wstring tempFolder()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    std::wstring text(path, length);
    if (!text.empty() && text.back() == L'\\')
        text.pop_back();
    return text;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The child is not waited for by the code under test, so the test waits for its trace.
bool waitForFile(const std::wstring& path)
{
    // 600 rounds of 50 ms give the child about 30 seconds before the wait counts as failed.
    for (int i = 0; i < 600; ++i) {
        if (exists(path))
            return true;
        Sleep(50);
    }
    return false;
}

// The bytes are taken as UTF-16 units as they stand, so a byte order mark would stay in the text
// and fail the comparison.
std::wstring readUtf16File(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"(unreadable)";
    std::wstring text;
    wchar_t buffer[512];
    DWORD read = 0;
    // ReadFile counts bytes and append counts characters: a full buffer is 1024 bytes, which is
    // 512 characters.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read / sizeof(wchar_t));
    CloseHandle(file);
    return text;
}

// The process id keeps the files of two runs at the same time apart. It must stay above
// standInOutput, which is built from it during start-up.
const std::wstring unique = std::to_wstring(GetCurrentProcessId());
const std::wstring standIn = folderOfThisProgram() + L"\\command_line_stand_in.exe";
const std::wstring standInOutput = tempFolder() + L"\\zel-stand-in-" + unique + L".txt";

std::string exactCommandLineCase()
{
    const std::wstring commandLine = L"cmd.exe /c \"explorer.exe ms-availablenetworks:\"";
    DeleteFileW(standInOutput.c_str());
    const std::uint32_t error = startDetachedProcess(standIn, commandLine);
    if (error != 0)
        return "the start failed with error " + std::to_string(error);
    if (!waitForFile(standInOutput))
        return "the child wrote no command line";
    const std::wstring received = readUtf16File(standInOutput);
    DeleteFileW(standInOutput.c_str());
    if (received != commandLine)
        return "the child received \"" + visible(received) + "\", expected \""
               + visible(commandLine) + "\"";
    return {};
}

std::string plantedInterpreterCase()
{
    const std::wstring plantedBeside = folderOfThisProgram() + L"\\cmd.exe";
    const std::wstring currentFolder = tempFolder() + L"\\zel-current-" + unique;
    const std::wstring plantedInCurrent = currentFolder + L"\\cmd.exe";
    const std::wstring marker = tempFolder() + L"\\zel-system-cmd-" + unique + L".txt";
    CreateDirectoryW(currentFolder.c_str(), nullptr);
    wchar_t savedFolder[MAX_PATH + 1];
    GetCurrentDirectoryW(MAX_PATH + 1, savedFolder);
    DeleteFileW(standInOutput.c_str());
    DeleteFileW(marker.c_str());

    std::string problem;
    // FALSE lets a copy replace one left by an earlier run. After any failure nothing is started,
    // but the clean-up below still runs.
    if (!CopyFileW(standIn.c_str(), plantedBeside.c_str(), FALSE)
        || !CopyFileW(standIn.c_str(), plantedInCurrent.c_str(), FALSE)
        || !SetCurrentDirectoryW(currentFolder.c_str()))
        problem = "could not plant the stand-in as cmd.exe";
    if (problem.empty()) {
        // The system's cmd.exe leaves the marker; a planted one would write its command line.
        const std::uint32_t error =
            startCommandInterpreter(L"cmd.exe /c echo system>\"" + marker + L"\"");
        if (error != 0)
            problem = "the start failed with error " + std::to_string(error);
        if (error == 0) {
            // The marker is waited for first, to give either interpreter time to act. The trace is
            // then checked before the missing marker, because a planted cmd.exe would cause both
            // and is the more exact finding.
            const bool systemRan = waitForFile(marker);
            if (exists(standInOutput))
                problem = "a planted cmd.exe ran";
            else if (!systemRan)
                problem = "the system's cmd.exe left no marker";
        }
    }
    // Windows does not remove a folder that is a process's current one, nor one that still holds
    // files, so the old folder is restored and the planted copy deleted before RemoveDirectoryW.
    SetCurrentDirectoryW(savedFolder);
    DeleteFileW(plantedBeside.c_str());
    DeleteFileW(plantedInCurrent.c_str());
    RemoveDirectoryW(currentFolder.c_str());
    DeleteFileW(marker.c_str());
    DeleteFileW(standInOutput.c_str());
    return problem;
}

std::string missingProgramCase()
{
    const std::uint32_t error =
        startDetachedProcess(folderOfThisProgram() + L"\\no-such-program.exe", L"x");
    // A start that succeeds returns 0 and fails here too, as "error 0".
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return "error " + std::to_string(error) + ", expected file not found";
    return {};
}

} // namespace

int main()
{
    SetEnvironmentVariableW(outputVariable, standInOutput.c_str());
    WineTestRun run;
    if (!exists(standIn)) {
        run.report("stand-in beside the test", "command_line_stand_in.exe is missing");
        return run.finish();
    }
    run.report("the child's whole command line is exactly the one given", exactCommandLineCase());
    run.report("cmd.exe planted beside the app and in the current folder does not run",
               plantedInterpreterCase());
    run.report("a missing program is an error, not a search", missingProgramCase());
    return run.finish();
}
