// The URL handler check through the shell's association API.
#include "url_handler.h"

#include <shlwapi.h>
#include <windows.h>

namespace native_platform {

bool hasUrlHandler(const std::wstring& scheme)
{
    if (scheme.empty())
        return false;
    wchar_t command[1024];
    DWORD size = DWORD(std::size(command));
    const HRESULT result = AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_COMMAND, scheme.c_str(),
                                             L"open", command, &size);
    // A command longer than the buffer is still a command.
    if (result == E_POINTER || result == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER))
        return true;
    return result == S_OK && command[0] != L'\0';
}

} // namespace native_platform
