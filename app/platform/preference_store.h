// The persistent key-value store for the app's one setting, the controller address.
#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include "support_report.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace zel {

// The key under which the controller's address is kept (wifi-enroll's report reads it too).
inline const QString controllerAddressKey = pc_network::storedAddressKey;
// The controller's hardware address, stored with its address; nothing requires it.
inline const QString controllerBssidKey = pc_network::storedBssidKey;

using PreferenceValues = QList<std::pair<QString, QString>>;

// A write that did not reach the disk. `reason` is said to the user ("the disk is full").
class PreferenceWriteError : public std::runtime_error
{
public:
    PreferenceWriteError(const std::string& what, QString reason)
        : std::runtime_error(what), m_reason(std::move(reason))
    {}
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// Reads answer from an in-memory copy. A write persists first and changes the copy only once the
// values are safely stored: after a failure every reader still sees what the disk holds. The
// returned future reports when that is done (or fails with a PreferenceWriteError saying why).
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    // All the values or none, in one replacement of the file.
    virtual QFuture<void> setStrings(const PreferenceValues& values) = 0;
    QFuture<void> setString(const QString& key, const QString& value)
    {
        return setStrings({{key, value}});
    }
    // What the user must hear once about the store's start (a damaged file that was replaced);
    // the first caller gets it, later callers nothing.
    virtual std::optional<QString> takeStartNotice() { return std::nullopt; }
};

// The real store: an INI file, replaced whole on each write, so that a failed write leaves the
// previous file intact. A damaged file does not stop it: the file is kept aside, what can be read
// of the address is kept, and a new file is started.
class SettingsPreferenceStore final : public PreferenceStore
{
public:
    explicit SettingsPreferenceStore(QString filePath);

    std::optional<QString> getString(const QString& key) const override;
    QFuture<void> setStrings(const PreferenceValues& values) override;
    std::optional<QString> takeStartNotice() override;

    QString filePath() const { return m_filePath; }

private:
    void replaceDamagedFile(const QString& damage);

    QString m_filePath;
    QHash<QString, QString> m_values;
    std::optional<QString> m_startNotice;
};

// The file's text for these values, as QSettings reads it back (strings only).
QByteArray preferencesFileText(const QHash<QString, QString>& values);

} // namespace zel
