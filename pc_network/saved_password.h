// The WiFi password this PC keeps for a network, as its own WiFi settings show it to its user:
// NetworkManager's saved connections on Linux, the WLAN profiles on Windows. Read only for the
// network the user is about to set the controller up on, and never written anywhere.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace pc_network {

// No lookup waits longer than this for the system's services.
inline constexpr std::chrono::milliseconds savedPasswordDeadline{2000};

class SavedPasswordLookup
{
public:
    virtual ~SavedPasswordLookup() = default;
    // The WPA/WPA2 personal key of the saved network whose name is exactly these bytes, when the
    // system hands it to this user without a prompt or elevation. Blocks for at most
    // savedPasswordDeadline: run it off the UI thread. Never throws: a missing service, a refusal,
    // a key kept by an agent or protected, or a late answer are all "none".
    virtual std::optional<QString> passwordFor(const QByteArray& ssid) = 0;
};

// Whether a key that the system hands over is one to offer: a WPA pass phrase (8 to 63 bytes of
// UTF-8, every character printable: no control, format, private-use, unassigned or line-breaking
// character) or a raw key (64 hex digits). Anything else is no key the controller could join
// with, or an answer not to be trusted; each lookup treats it as none.
bool isOfferableKey(const QString& key);

// This platform's lookup (none where the platform has no such store).
std::unique_ptr<SavedPasswordLookup> systemSavedPasswordLookup();

// What a Windows WLAN profile (its XML) says about the network and its key.
struct WlanProfileKey
{
    // Each SSID element's bytes: its hex form, else its name as UTF-8.
    QList<QByteArray> ssids;
    // The key in the clear, for WPA or WPA2 personal with a pass phrase or a raw key that is not
    // protected and is offerable (isOfferableKey); absent otherwise.
    std::optional<QString> key;
};

// Absent for XML that is not a WLAN profile.
std::optional<WlanProfileKey> readWlanProfile(const QString& xml);

} // namespace pc_network
