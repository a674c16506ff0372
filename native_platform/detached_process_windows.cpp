// Detached process starts through CreateProcessW.
#include "detached_process.h"

#include <windows.h>

#include <vector>

namespace native_platform {

std::wstring systemCommandInterpreter()
{
    wchar_t folder[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(folder, UINT(std::size(folder)));
    // GetSystemDirectoryW returns 0 on failure, and the size it needs when the buffer is too
    // small. Either way the result is an empty path, which startDetachedProcess turns into
    // ERROR_FILE_NOT_FOUND.
    if (length == 0 || length >= std::size(folder))
        return {};
    return std::wstring(folder, length) + L"\\cmd.exe";
}

std::uint32_t startDetachedProcess(const std::wstring& application, const std::wstring& commandLine)
{
    if (application.empty())
        return ERROR_FILE_NOT_FOUND;
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    // The iterator range leaves out the string's terminator, and CreateProcessW reads up to one.
    // It also keeps data() valid for an empty command line.
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &process))
        return GetLastError();
    // Closing both handles does not end the new process; kept open, they would leak with each
    // start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

std::uint32_t startCommandInterpreter(const std::wstring& commandLine)
{
    return startDetachedProcess(systemCommandInterpreter(), commandLine);
}

} // namespace native_platform
