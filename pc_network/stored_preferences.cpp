// The app's preference file as the app and the tool read it.
#include "stored_preferences.h"

#include "support_report.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace pc_network {

namespace {

// The text after "name=" in the key's section ("section/name"; the first section for a plain
// name), as it stands there. QSettings splits an unquoted value at its commas
// ("10.77.0.9, 10.77.0.10" reads as a list), which is not what the user wrote.
std::optional<QString> rawValue(const QByteArray& content, const QString& key)
{
    const qsizetype slash = key.indexOf(u'/');
    const QString section = slash < 0 ? QStringLiteral("General") : key.left(slash);
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    bool inSection = slash < 0;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            const QString header = QString::fromUtf8(line.mid(1, line.indexOf(']') - 1));
            inSection = header.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(';'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || QString::fromUtf8(line.left(equals).trimmed()) != name)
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
    const QStringList keys = settings.allKeys();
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
