// The stored controller address.
#include "controller_address.h"

#include "display_text.h"

#include "platform/services.h"
#include "platform/unhandled_errors.h"

namespace zel {

QFuture<void> storeControllerAddress(const QString& text)
{
    return services::preferences()
        .then(longLivedContext(),
              [text](const std::shared_ptr<PreferenceStore>& preferences) {
                  return preferences->setString(controllerAddressKey, text);
              })
        .unwrap();
}

SubmittedMessage submittedMessage(const QString& address)
{
    // Fixed text, matched by tests: do not reword.
    const QString prefix = QStringLiteral("Submitted: ");
    return {prefix + address, prefix + isolated(address)};
}

} // namespace zel
