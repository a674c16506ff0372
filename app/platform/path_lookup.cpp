// Application data folder from the platform's conventions (XDG on Linux, AppData on Windows).
#include "path_lookup.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace zel {

QString StandardPathLookup::applicationSupportDirectory() const
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        throw std::runtime_error("The platform gives no folder for application data");
    if (!QDir().mkpath(dir))
        throw std::runtime_error("Cannot create the folder " + dir.toStdString());
    return dir;
}

} // namespace zel
