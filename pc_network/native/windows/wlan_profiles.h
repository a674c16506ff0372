// The WLAN profiles this PC keeps, as the WLAN API hands them over: every profile's XML with its
// key as the system stores it (to tell which network each is for), and one profile asked for its
// key in the clear. Plain C++ without Qt, so that it cross-builds and is tested under wine; the
// XML is read by the Qt layer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc_network::win32 {

struct WlanProfileEntry
{
    std::array<std::uint8_t, 16> interfaceId{}; // the interface's GUID as the API holds it
    std::wstring name;
    // Asked without WLAN_PROFILE_GET_PLAINTEXT_KEY: a key in it is the system's protected form.
    std::wstring xml;
};

// Every profile of every WLAN interface, in the order of preference the API lists them. Absent
// when WLAN AutoConfig cannot be asked, fails, or does not answer within the deadline (then it
// is not asked again while that call still hangs).
std::optional<std::vector<WlanProfileEntry>> readWlanProfiles(std::chrono::milliseconds deadline);

// One profile's XML asked with WLAN_PROFILE_GET_PLAINTEXT_KEY. The system hands the key over in
// the clear only where this user may have it without elevation; otherwise the key comes back
// protected, and is never decrypted here. Absent as above. The answer holds a secret: the caller
// keeps it only as long as it reads it.
std::optional<std::wstring> readWlanProfileWithKey(const std::array<std::uint8_t, 16>& interfaceId,
                                                   const std::wstring& name,
                                                   std::chrono::milliseconds deadline);

} // namespace pc_network::win32
