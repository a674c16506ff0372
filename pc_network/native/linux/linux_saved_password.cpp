// The WiFi password this PC keeps for a network, from NetworkManager's saved connections: the
// settings of every WiFi connection (which carry no secrets), then the secrets of the one that
// matches, and of nothing else.
#include "saved_password.h"

#include "network_manager_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QMap>
#include <QVariantMap>

#include <algorithm>
#include <vector>

namespace pc_network {

namespace {

namespace nm = system_bus::network_manager;
using system_bus::BusCalls;
using system_bus::isError;
using system_bus::objectPaths;

using ConnectionSettings = QMap<QString, QVariantMap>;

const QString wirelessSecurity = QStringLiteral("802-11-wireless-security");

struct Candidate
{
    QString path;
    quint64 lastUsed = 0;
};

std::optional<ConnectionSettings> settingsOf(const QDBusMessage& reply)
{
    if (isError(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return qdbus_cast<ConnectionSettings>(reply.arguments().constFirst());
}

class NetworkManagerSavedPasswords final : public SavedPasswordLookup
{
public:
    std::optional<QString> passwordFor(const QByteArray& ssid) override
    {
        // Never the call that starts NetworkManager, and nothing past the deadline. A call
        // without the interactive-authorisation flag (Qt sets none) makes polkit answer at once,
        // never with a prompt: a refusal is an error reply, and means none.
        const BusCalls calls(QDBusConnection::systemBus(), nm::service, savedPasswordDeadline,
                             BusCalls::Options{.autoStart = false,
                                               .giveUpWhenUnreachable = true,
                                               .deadline = QDeadlineTimer(savedPasswordDeadline)});
        const QDBusMessage list =
            calls.call(nm::settingsPath, nm::settingsInterface, QStringLiteral("ListConnections"));
        if (isError(list) || list.arguments().isEmpty())
            return std::nullopt;

        std::vector<Candidate> candidates;
        for (const QString& path : objectPaths(list.arguments().constFirst())) {
            const std::optional<ConnectionSettings> settings = settingsOf(
                calls.call(path, nm::connectionInterface, QStringLiteral("GetSettings")));
            if (!settings)
                continue;
            const QVariantMap general = settings->value(QStringLiteral("connection"));
            const QVariantMap wireless = settings->value(QStringLiteral("802-11-wireless"));
            const QVariantMap security = settings->value(wirelessSecurity);
            // The network's name by its bytes: a name that is not UTF-8 matches only itself.
            if (general.value(QStringLiteral("type")).toString() != QLatin1String("802-11-wireless")
                || wireless.value(QStringLiteral("ssid")).toByteArray() != ssid)
                continue;
            // WPA or WPA2 personal: the key the controller can use.
            if (security.value(QStringLiteral("key-mgmt")).toString() != QLatin1String("wpa-psk"))
                continue;
            candidates.push_back({path, general.value(QStringLiteral("timestamp")).toULongLong()});
        }
        if (candidates.empty())
            return std::nullopt;
        const Candidate& newest = *std::max_element(
            candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.lastUsed < b.lastUsed; });

        // Secrets kept by an agent (a desktop keyring) come back empty when no agent of this
        // user answers: none then, as for a refusal.
        const std::optional<ConnectionSettings> secrets =
            settingsOf(calls.call(newest.path, nm::connectionInterface,
                                  QStringLiteral("GetSecrets"), {wirelessSecurity}));
        if (!secrets)
            return std::nullopt;
        // A string only: QVariant would make text of a number or of bytes (those not UTF-8
        // as U+FFFD), a key other than the one NetworkManager keeps.
        const QVariant psk = secrets->value(wirelessSecurity).value(QStringLiteral("psk"));
        if (psk.metaType().id() != QMetaType::QString || !isOfferableKey(psk.toString()))
            return std::nullopt;
        return psk.toString();
    }
};

} // namespace

std::unique_ptr<SavedPasswordLookup> systemSavedPasswordLookup()
{
    return std::make_unique<NetworkManagerSavedPasswords>();
}

} // namespace pc_network
