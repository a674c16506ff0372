// The secrets this process holds at the moment (a password on its way to the controller), so
// that what is kept for support (the recent diagnostics lines, the support report) can leave
// them out even if a line quoted one. Memory only: nothing here is ever written anywhere.
#pragma once

#include <QString>
#include <QStringList>

namespace zel {

// Holds the secret for as long as it lives. Usable from any thread.
class HeldSecret
{
public:
    explicit HeldSecret(QString secret);
    ~HeldSecret();

    HeldSecret(const HeldSecret&) = delete;
    HeldSecret& operator=(const HeldSecret&) = delete;

private:
    QString m_secret;
};

QStringList heldSecrets();

} // namespace zel
