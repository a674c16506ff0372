// How the Windows console writer cuts long text into pieces: never between the two halves of a
// surrogate pair, which a console draws as two replacement marks. Header-only and free of Win32
// calls, so that its cases are checked apart from any console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace native_platform {

// The length of the first piece of `text` (UTF-16 units, as wchar_t is on Windows) that is at
// most `limit` units long (`limit` > 0). A piece that would end on a high surrogate stops one
// unit short, unless that left nothing (a limit of one), so that every piece makes progress.
inline std::size_t consolePieceLength(std::wstring_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    const auto last = static_cast<std::uint32_t>(text[limit - 1]);
    const bool highSurrogate = last >= 0xD800 && last <= 0xDBFF;
    return highSurrogate && limit > 1 ? limit - 1 : limit;
}

} // namespace native_platform
