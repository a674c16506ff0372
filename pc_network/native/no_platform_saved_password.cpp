// Platforms without a store of WiFi passwords that we read: nothing is ever found.
#include "saved_password.h"

namespace pc_network {

namespace {

class NoSavedPasswords final : public SavedPasswordLookup
{
public:
    std::optional<QString> passwordFor(const QByteArray&) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<SavedPasswordLookup> systemSavedPasswordLookup()
{
    return std::make_unique<NoSavedPasswords>();
}

} // namespace pc_network
