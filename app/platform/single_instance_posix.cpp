// The single-instance socket on Linux and other Unix systems: a socket file in a folder that only
// this user may enter, and the peer's user id from the kernel.
#include "single_instance_platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zel::instance_platform {

namespace {

bool isPrivateFolder(const QString& folder)
{
    struct stat status
    {};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
           && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool peerIsThisUser(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    uid_t user = 0;
    gid_t group = 0;
    return ::getpeereid(int(descriptor), &user, &group) == 0 && user == ::geteuid();
#endif
}

} // namespace

QString privateFolder(const QString& runtimeFolder, const QString& fallback)
{
    if (isPrivateFolder(runtimeFolder))
        return runtimeFolder;
    if (fallback.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(fallback);
    QDir().mkpath(QFileInfo(fallback).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat status
    {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::geteuid())
        return {};
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return isPrivateFolder(fallback) ? fallback : QString();
}

QString socketName(const QString& dataFolder)
{
    // The runtime folder that the system makes for this user, named without XDG_RUNTIME_DIR: two
    // launches with different values of it for one data folder still meet.
    const QString runtime = QStringLiteral("/run/user/%1").arg(::geteuid());
    const QString folder = privateFolder(runtime, QDir(dataFolder).filePath(QStringLiteral("run")));
    if (folder.isEmpty())
        return {};
    const QByteArray key = QByteArray::number(::geteuid()) + '\n' + dataFolder.toUtf8();
    const QString name = QDir(folder).filePath(
        QStringLiteral("zel-irrigation-control-")
        + QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)));
    // A longer path does not fit a socket address.
    if (QFile::encodeName(name).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return {};
    return name;
}

bool clientIsThisUser(qintptr descriptor)
{
    return peerIsThisUser(descriptor);
}

bool serverIsThisUser(qintptr descriptor)
{
    return peerIsThisUser(descriptor);
}

} // namespace zel::instance_platform
