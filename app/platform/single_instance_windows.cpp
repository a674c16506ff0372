// The single-instance pipe on Windows: a name made from this user's SID and the data folder (the
// server's UserAccessOption lets only this user in), and the peer's user from its process token.
#include "single_instance_platform.h"

#include <QCryptographicHash>

#include <memory>
#include <vector>

#include <windows.h>

#include <sddl.h>

namespace zel::instance_platform {

namespace {

struct HandleCloser
{
    void operator()(HANDLE handle) const
    {
        if (handle)
            CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The TOKEN_USER of a process, in a buffer of its own; empty when it cannot be read.
std::vector<BYTE> tokenUser(HANDLE process)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return {};
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

PSID userSid(std::vector<BYTE>& tokenUserBuffer)
{
    return reinterpret_cast<TOKEN_USER*>(tokenUserBuffer.data())->User.Sid;
}

bool processIsThisUser(ULONG processId)
{
    const UniqueHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId)));
    if (!process)
        return false;
    std::vector<BYTE> theirs = tokenUser(process.get());
    std::vector<BYTE> ours = tokenUser(GetCurrentProcess());
    return !theirs.empty() && !ours.empty() && EqualSid(userSid(theirs), userSid(ours));
}

QString thisUserSid()
{
    std::vector<BYTE> ours = tokenUser(GetCurrentProcess());
    if (ours.empty())
        return {};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(userSid(ours), &text))
        return {};
    const QString sid = QString::fromWCharArray(text);
    LocalFree(text);
    return sid;
}

} // namespace

QString socketName(const QString& dataFolder)
{
    const QString sid = thisUserSid();
    if (sid.isEmpty())
        return {};
    const QByteArray key = sid.toUtf8() + '\n' + dataFolder.toUtf8();
    return QStringLiteral("zel-irrigation-control-")
           + QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

bool clientIsThisUser(qintptr descriptor)
{
    ULONG processId = 0;
    return descriptor != -1
           && GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(descriptor), &processId)
           && processIsThisUser(processId);
}

bool serverIsThisUser(qintptr descriptor)
{
    ULONG processId = 0;
    return descriptor != -1
           && GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(descriptor), &processId)
           && processIsThisUser(processId);
}

} // namespace zel::instance_platform
