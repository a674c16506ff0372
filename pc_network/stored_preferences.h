// Reading the app's preference file, shared by the app's store and by wifi-enroll, so that both
// agree on what is stored, a damaged file included. Reading only: nothing here writes.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace pc_network {

struct StoredPreferences
{
    // Each value as the text it was written as.
    QHash<QString, QString> values;
    // Why the file cannot be read as a whole (a format error, an unreadable file, a folder at its
    // path); `values` then holds only what could be read of the address and the hardware
    // address. Absent for a sound file, or for no file at all.
    std::optional<QString> damage;
};

// The keys kept from a damaged file.
bool keptFromDamagedFile(const QString& key);

StoredPreferences readStoredPreferences(const QString& path);

} // namespace pc_network
