// Stands in for cmd.exe in tst_detached_process: writes the command line it was given, as
// UTF-16, to the file named by ZEL_STAND_IN_OUTPUT, and exits.
#include <windows.h>

int main()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableW(L"ZEL_STAND_IN_OUTPUT", path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return 2;
    // Written beside and then renamed, so that the test never reads half a file.
    wchar_t partial[MAX_PATH + 8];
    lstrcpyW(partial, path);
    lstrcatW(partial, L".part");
    const HANDLE file = CreateFileW(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    const wchar_t* line = GetCommandLineW();
    DWORD written = 0;
    WriteFile(file, line, DWORD(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial, path, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
