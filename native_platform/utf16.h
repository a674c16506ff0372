// UTF-8 and UTF-16 conversions for the Windows pieces: the Win32 calls take UTF-16 text.
#pragma once

#include <string>
#include <string_view>

namespace native_platform {

// Invalid sequences become U+FFFD either way.
std::wstring utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::wstring_view text);

} // namespace native_platform
