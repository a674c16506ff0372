// The app's preference file as the app and the tool read it.
#include "stored_preferences.h"

#include "support_report.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace pc_network {

namespace {

// The text after "key=" in the file's first section, as it stands there. QSettings splits an
// unquoted value at its commas ("10.77.0.9, 10.77.0.10" reads as a list), which is not what the
// user wrote.
std::optional<QString> rawValue(const QByteArray& content, const QString& key)
{
    bool firstSection = true;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            firstSection = line.compare("[General]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!firstSection || line.startsWith(';'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || QString::fromUtf8(line.left(equals).trimmed()) != key)
            continue;
        return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

// A section header without its "]", as a truncated write leaves it: the one format error of an
// INI file. Checked here because QSettings reports it only when it parses the file, and a file
// that it has read before in this process comes from its cache, with no status.
bool brokenSectionHeader(const QByteArray& content)
{
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[') && !line.contains(']'))
            return true;
    }
    return false;
}

} // namespace

bool keptFromDamagedFile(const QString& key)
{
    return key == storedAddressKey || key == storedBssidKey;
}

StoredPreferences readStoredPreferences(const QString& path)
{
    StoredPreferences stored;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return stored;
    if (info.isDir()) {
        stored.damage = QStringLiteral("a folder is in its place");
        return stored;
    }
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        stored.damage = QStringLiteral("it cannot be read");
        return stored;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        stored.damage = QStringLiteral("it cannot be read");
        return stored;
    }
    file.close();

    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError || brokenSectionHeader(content))
        stored.damage = QStringLiteral("it is not a valid settings file");
    else if (settings.status() != QSettings::NoError)
        stored.damage = QStringLiteral("it cannot be read");
    // Only the first section's keys: the app keeps nothing in sections of its own.
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        if (stored.damage && !keptFromDamagedFile(key))
            continue;
        const QVariant value = settings.value(key);
        if (value.typeId() == QMetaType::QStringList) {
            if (const std::optional<QString> raw = rawValue(content, key))
                stored.values.insert(key, *raw);
        } else if (value.canConvert<QString>()) {
            stored.values.insert(key, value.toString());
        }
    }
    return stored;
}

} // namespace pc_network
