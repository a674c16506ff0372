// The stored controller address.
#include "controller_address.h"

#include "display_text.h"

#include "platform/services.h"
#include "platform/unhandled_errors.h"

namespace zel {

QFuture<void> storeControllerAddress(const QString& text)
{
    QFuture<std::shared_ptr<PreferenceStore>> store;
    // A provider that throws instead of returning a failed future fails the write all the same.
    try {
        store = services::preferences();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return store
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
