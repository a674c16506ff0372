// The preference file: read through the reader wifi-enroll shares, written whole and atomically.
#include "preference_store.h"

#include "console_text.h"
#include "diagnostics.h"
#include "stored_preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

namespace zel {

namespace {

// Keys that need no escaping in an INI file: a name, or a section and a name ("window/x"), the
// only ones the app writes.
bool plainKey(const QString& key)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?!general/)([A-Za-z][A-Za-z0-9_.-]*/)?[A-Za-z][A-Za-z0-9_.-]*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(key).hasMatch();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Quoted, so that commas and blanks stay part of the value; "@" doubled at the start, as
// QSettings reads a leading "@" as a type marker.
QByteArray quotedValue(const QString& value)
{
    QString out = QStringLiteral("\"");
    if (value.startsWith(u'@'))
        out += u'@';
    bool afterHexEscape = false;
    for (const QChar c : value) {
        const bool escapeAsHex =
            c.unicode() < 0x20 || c.unicode() == 0x7f || (afterHexEscape && isHexDigit(c));
        afterHexEscape = false;
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (escapeAsHex) {
            // A hex escape runs on over the digits that follow, so a digit after one is escaped
            // too.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            afterHexEscape = true;
        } else {
            out += c;
        }
    }
    out += u'"';
    return out.toUtf8();
}

// Why the file could not be replaced, in words for the user.
QString writeFailureReason(const QString& path, const QString& systemText)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString shownFolder = QDir::toNativeSeparators(folder);
    const QFileInfo folderInfo(folder);
    if (folderInfo.exists() && !folderInfo.isDir())
        return QStringLiteral("%1 is not a folder").arg(shownFolder);
    QStorageInfo storage(folderInfo.exists() ? folder : QDir::rootPath());
    if (storage.isValid()) {
        if (storage.isReadOnly())
            return QStringLiteral("the disk holding %1 is read-only").arg(shownFolder);
        // A write fails before the disk is quite full: blocks for the new file and its name.
        if (storage.bytesAvailable() < 64 * 1024)
            return QStringLiteral("the disk is full");
    }
    if (!systemText.isEmpty())
        return QStringLiteral("%1 cannot be written (%2)")
            .arg(QDir::toNativeSeparators(path), systemText);
    return QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(path));
}

// Next to the file, named by the local date and time; never over an earlier backup.
QString backupPath(const QString& path)
{
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString base = path + QStringLiteral(".damaged-") + stamp;
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

QString keysText(const PreferenceValues& values)
{
    QStringList keys;
    for (const auto& [key, value] : values)
        keys << QLatin1Char('"') + key + QLatin1Char('"');
    return (keys.size() == 1 ? QStringLiteral("setting ") : QStringLiteral("settings "))
           + keys.join(QStringLiteral(", "));
}

} // namespace

QByteArray preferencesFileText(const QHash<QString, QString>& values)
{
    // Section by section, the names without a section first, in [General].
    QMap<QString, QMap<QString, QString>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray text;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + (section.key().isEmpty() ? QByteArray("General") : section.key().toUtf8())
                + "]\n";
        for (auto it = section->cbegin(); it != section->cend(); ++it)
            text += it.key().toUtf8() + '=' + quotedValue(it.value()) + '\n';
    }
    return text;
}

SettingsPreferenceStore::SettingsPreferenceStore(QString filePath) : m_filePath(std::move(filePath))
{
    const pc_network::StoredPreferences stored = pc_network::readStoredPreferences(m_filePath);
    for (auto it = stored.values.cbegin(); it != stored.values.cend(); ++it) {
        if (plainKey(it.key()))
            m_values.insert(it.key(), it.value());
    }
    if (stored.damage)
        replaceDamagedFile(*stored.damage);
}

// The damaged file (or whatever is at its path) stays for whoever wants to look at it; the
// values read from it go into a new file. A store that cannot do so still runs, from memory.
void SettingsPreferenceStore::replaceDamagedFile(const QString& damage)
{
    const QString backup = backupPath(m_filePath);
    const QString shownPath = QDir::toNativeSeparators(m_filePath);
    if (!QDir().rename(m_filePath, backup)) {
        // Fixed text: do not reword.
        m_startNotice =
            QStringLiteral("The settings file %1 is damaged (%2) and could not be kept aside: "
                           "changes to the settings cannot be saved.")
                .arg(shownPath, damage);
        printLine(wifi_enroll::escapeForConsole(*m_startNotice));
        return;
    }
    // Fixed text: do not reword.
    m_startNotice = QStringLiteral("The settings file was damaged; it was kept as %1 and a new "
                                   "one was started.")
                        .arg(QDir::toNativeSeparators(backup));
    printLine(wifi_enroll::escapeForConsole(
        QStringLiteral("The settings file %1 was damaged (%2); it was kept as %3 and a new one "
                       "was started.")
            .arg(shownPath, damage, QDir::toNativeSeparators(backup))));
    PreferenceValues kept;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        kept.append({it.key(), it.value()});
    // A failure here is said at the next write, where the user acts.
    setStrings(kept);
}

std::optional<QString> SettingsPreferenceStore::getString(const QString& key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

QFuture<void> SettingsPreferenceStore::setStrings(const PreferenceValues& values)
{
    QHash<QString, QString> next = m_values;
    for (const auto& [key, value] : values) {
        if (!plainKey(key))
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
                std::invalid_argument("Not a preference key: \""
                                      + wifi_enroll::escapeForConsole(key).toStdString() + '"')));
        next.insert(key, value);
    }

    const auto failed = [&](const QString& systemText) {
        const QString reason = writeFailureReason(m_filePath, systemText);
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
            PreferenceWriteError(("Could not save the " + keysText(values) + " to "
                                  + QDir::toNativeSeparators(m_filePath) + ": " + reason)
                                     .toStdString(),
                                 reason)));
    };
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return failed(QString());
    // QSaveFile writes a temporary file beside it and renames it into place only when all of it
    // is on disk; a failure removes the temporary file. (QSettings is not used to write: its
    // process-wide cache keeps a value whose write failed and writes it with a later one.)
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    const QByteArray text = preferencesFileText(next);
    // Qt 6.4's commit() reports success when the data it still buffers cannot be written (a
    // full disk), and renames an empty file into place: the data must reach the kernel first.
    if (file.write(text) != text.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return failed(error);
    }
    if (!file.commit())
        return failed(file.errorString());
    // What is on disk now is what the next start reads: anything else is a failure too.
    QFile written(m_filePath);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != text)
        return failed(QString());
    m_values = std::move(next);
    return QtFuture::makeReadyFuture();
}

std::optional<QString> SettingsPreferenceStore::takeStartNotice()
{
    return std::exchange(m_startNotice, std::nullopt);
}

} // namespace zel
