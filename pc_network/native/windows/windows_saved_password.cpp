// The WiFi password this PC keeps for a network, from the WLAN profiles: each profile's XML
// tells which network it is for; only the matching one is then asked for its key.
#include "saved_password.h"

#include "wlan_profiles.h"

#include <algorithm>
#include <chrono>

namespace pc_network {

namespace {

class WlanSavedPasswords final : public SavedPasswordLookup
{
public:
    std::optional<QString> passwordFor(const QByteArray& ssid) override
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + savedPasswordDeadline;
        const auto left = [end] {
            return std::max(
                std::chrono::milliseconds(0),
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        };

        const std::optional<std::vector<win32::WlanProfileEntry>> profiles =
            win32::readWlanProfiles(left());
        if (!profiles)
            return std::nullopt;
        // The API lists profiles in the order the system prefers them: the first for the network
        // is the one Windows would use.
        for (const win32::WlanProfileEntry& entry : *profiles) {
            const std::optional<WlanProfileKey> profile =
                readWlanProfile(QString::fromStdWString(entry.xml));
            if (!profile || !profile->ssids.contains(ssid))
                continue;
            std::optional<std::wstring> xml =
                win32::readWlanProfileWithKey(entry.interfaceId, entry.name, left());
            if (!xml)
                return std::nullopt;
            std::optional<WlanProfileKey> withKey = readWlanProfile(QString::fromStdWString(*xml));
            std::fill(xml->begin(), xml->end(), L'\0');
            // The profile may have changed in between: it must still be for this network.
            if (!withKey || !withKey->ssids.contains(ssid))
                return std::nullopt;
            return withKey->key;
        }
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<SavedPasswordLookup> systemSavedPasswordLookup()
{
    return std::make_unique<WlanSavedPasswords>();
}

} // namespace pc_network
