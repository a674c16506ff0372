// The WLAN API's profile list and profiles, each read on a thread of its own and given up at a
// deadline: WLAN AutoConfig can hang, and the password dialog waits for nothing.
#include "wlan_profiles.h"

#include "bounded_call.h"
#include "wlan_handles.h"

#include <windows.h>
#include <wlanapi.h>

#include <cstring>
#include <memory>

namespace pc_network::win32 {

namespace {

// WLAN_PROFILE_GET_PLAINTEXT_KEY, which mingw-w64's wlanapi.h lacks.
constexpr DWORD getPlaintextKey = 0x00000004;

// WLAN AutoConfig as a whole: while one call hangs, none is started.
const std::shared_ptr<HungCalls>& wlanHung()
{
    static const auto hung = std::make_shared<HungCalls>();
    return hung;
}

GUID guidOf(const std::array<std::uint8_t, 16>& id)
{
    GUID guid;
    static_assert(sizeof guid == 16);
    std::memcpy(&guid, id.data(), sizeof guid);
    return guid;
}

std::array<std::uint8_t, 16> idOf(const GUID& guid)
{
    std::array<std::uint8_t, 16> id{};
    std::memcpy(id.data(), &guid, sizeof guid);
    return id;
}

// The profile's XML; absent when the API refuses it.
std::optional<std::wstring> profileXml(const wlan::Client& client, const GUID& interfaceGuid,
                                       const std::wstring& name, DWORD flags)
{
    LPWSTR raw = nullptr;
    DWORD inOutFlags = flags;
    DWORD access = 0;
    if (WlanGetProfile(client.get(), &interfaceGuid, name.c_str(), nullptr, &raw, &inOutFlags,
                       &access)
            != ERROR_SUCCESS
        || !raw)
        return std::nullopt;
    const wlan::Memory<WCHAR> xml(raw);
    std::wstring text(xml.get());
    // The API's copy of a key in the clear is overwritten before its memory goes back.
    SecureZeroMemory(xml.get(), text.size() * sizeof(WCHAR));
    return text;
}

std::optional<std::vector<WlanProfileEntry>> listProfiles()
{
    const wlan::Client client;
    if (client.error() != ERROR_SUCCESS)
        return std::nullopt;
    PWLAN_INTERFACE_INFO_LIST rawInterfaces = nullptr;
    if (WlanEnumInterfaces(client.get(), nullptr, &rawInterfaces) != ERROR_SUCCESS
        || !rawInterfaces)
        return std::nullopt;
    const wlan::Memory<WLAN_INTERFACE_INFO_LIST> interfaces(rawInterfaces);

    std::vector<WlanProfileEntry> entries;
    for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
        const GUID& guid = interfaces->InterfaceInfo[i].InterfaceGuid;
        PWLAN_PROFILE_INFO_LIST rawProfiles = nullptr;
        if (WlanGetProfileList(client.get(), &guid, nullptr, &rawProfiles) != ERROR_SUCCESS
            || !rawProfiles)
            continue;
        const wlan::Memory<WLAN_PROFILE_INFO_LIST> profiles(rawProfiles);
        for (DWORD p = 0; p < profiles->dwNumberOfItems; ++p) {
            const std::wstring name(profiles->ProfileInfo[p].strProfileName);
            std::optional<std::wstring> xml = profileXml(client, guid, name, 0);
            if (xml)
                entries.push_back({idOf(guid), name, std::move(*xml)});
        }
    }
    return entries;
}

} // namespace

std::optional<std::vector<WlanProfileEntry>> readWlanProfiles(std::chrono::milliseconds deadline)
{
    return callWithDeadline([] { return listProfiles(); }, deadline, wlanHung())
        .value_or(std::nullopt);
}

std::optional<std::wstring> readWlanProfileWithKey(const std::array<std::uint8_t, 16>& interfaceId,
                                                   const std::wstring& name,
                                                   std::chrono::milliseconds deadline)
{
    const GUID guid = guidOf(interfaceId);
    return callWithDeadline(
               [guid, name]() -> std::optional<std::wstring> {
                   const wlan::Client client;
                   if (client.error() != ERROR_SUCCESS)
                       return std::nullopt;
                   return profileXml(client, guid, name, getPlaintextKey);
               },
               deadline, wlanHung())
        .value_or(std::nullopt);
}

} // namespace pc_network::win32
