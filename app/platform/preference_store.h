// The persistent key-value store for the app's one setting, the controller address.
#pragma once

#include <QFuture>
#include <QHash>
#include <QString>

#include "support_report.h"

#include <optional>

namespace zel {

// The key under which the controller's address is kept (wifi-enroll's report reads it too).
inline const QString controllerAddressKey = pc_network::storedAddressKey;
// The controller's hardware address, stored with its address; nothing requires it.
inline const QString controllerBssidKey = pc_network::storedBssidKey;

// Reads answer from an in-memory copy; a write changes the copy at once and then persists,
// and the returned future reports when the value is safely stored (or why it is not).
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual QFuture<void> setString(const QString& key, const QString& value) = 0;
};

// The real store: an INI file written through QSettings with atomic replacement, so a failed
// write leaves the previous file intact.
class SettingsPreferenceStore final : public PreferenceStore
{
public:
    explicit SettingsPreferenceStore(QString filePath);

    std::optional<QString> getString(const QString& key) const override;
    QFuture<void> setString(const QString& key, const QString& value) override;

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QHash<QString, QString> m_values;
};

} // namespace zel
