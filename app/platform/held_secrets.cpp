// The process's list of held secrets.
#include "held_secrets.h"

#include <mutex>

namespace zel {

namespace {

// Keeps one mutex-guarded list for the process, which each HeldSecret joins on construction and
// leaves on destruction.
struct Held
{
    std::mutex mutex;
    QStringList secrets;
};

Held& held()
{
    static Held instance;
    return instance;
}

} // namespace

HeldSecret::HeldSecret(QString secret) : m_secret(std::move(secret))
{
    std::lock_guard lock(held().mutex);
    held().secrets << m_secret;
}

HeldSecret::~HeldSecret()
{
    std::lock_guard lock(held().mutex);
    // Removes a single entry: a secret held by two objects stays listed until both are gone.
    held().secrets.removeOne(m_secret);
}

QStringList heldSecrets()
{
    std::lock_guard lock(held().mutex);
    return held().secrets;
}

} // namespace zel
