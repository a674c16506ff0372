// Starting a Windows program with an exact command line, without waiting for it. Plain C++
// without Qt, so that it cross-builds and is tested under wine.
#pragma once

#include <cstdint>
#include <string>

namespace native_platform {

// The system folder's cmd.exe by its full path (GetSystemDirectoryW), so that a cmd.exe
// planted beside the app or in the current folder is never the one that runs.
std::wstring systemCommandInterpreter();

// Starts `application` (a full path: nothing is searched) with `commandLine` handed over
// exactly as given, including its first word, with this process's environment and folder and
// no window of its own; does not wait. Returns 0, or the Windows error code.
std::uint32_t startDetachedProcess(const std::wstring& application,
                                   const std::wstring& commandLine);

// startDetachedProcess with the system folder's cmd.exe.
std::uint32_t startCommandInterpreter(const std::wstring& commandLine);

} // namespace native_platform
