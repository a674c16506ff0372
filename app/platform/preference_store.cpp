// QSettings-backed preference store.
#include "preference_store.h"

#include <QSettings>

#include <stdexcept>

namespace zel {

SettingsPreferenceStore::SettingsPreferenceStore(QString filePath) : m_filePath(std::move(filePath))
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("Cannot read the preferences file " + m_filePath.toStdString());
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        const QVariant value = settings.value(key);
        if (value.canConvert<QString>())
            m_values.insert(key, value.toString());
    }
}

std::optional<QString> SettingsPreferenceStore::getString(const QString& key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

QFuture<void> SettingsPreferenceStore::setString(const QString& key, const QString& value)
{
    m_values.insert(key, value);

    // A QSettings object stays in its error state after one failed sync, so each write gets a
    // fresh one; otherwise every later write would be reported as failed.
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
            std::runtime_error("Could not save the setting \"" + key.toStdString() + "\" to "
                               + m_filePath.toStdString())));
    }
    return QtFuture::makeReadyFuture();
}

} // namespace zel
