// Settings screen behaviour.
#include "settings_page.h"

#include "display_text.h"

#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace zel {

namespace {

// A provider that throws instead of returning a failed future must not break the screen.
QFuture<std::shared_ptr<PreferenceStore>> obtainPreferences()
{
    try {
        return services::preferences();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<std::shared_ptr<PreferenceStore>>(
            std::current_exception());
    }
}

} // namespace

SettingsPageState::SettingsPageState(QObject* parent) : QObject(parent)
{
    loadPreferences();
}

void SettingsPageState::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

// The screen may be popped while the store is still being obtained, so the continuations hang
// on a long-lived context and look the state up through a guarded pointer. A store that cannot
// be read still gives the form (with an empty field and a way back) and reports why.
void SettingsPageState::loadPreferences()
{
    QPointer<SettingsPageState> self(this);
    QObject* context = longLivedContext();
    obtainPreferences()
        .then(context,
              [self](const std::shared_ptr<PreferenceStore>& store) {
                  const QString stored = store->getString(controllerAddressKey).value_or(QString());
                  if (self)
                      self->becomeReady(stored);
              })
        .onFailed(context,
                  [self](const std::exception& error) {
                      if (self)
                          self->becomeReady(QString());
                      reportUnhandledException(error);
                  })
        .onFailed(context, [self] {
            if (self)
                self->becomeReady(QString());
            reportUnhandledError(QStringLiteral("Unknown error"));
        });
}

void SettingsPageState::becomeReady(const QString& text)
{
    if (m_ready)
        return;
    setText(text);
    m_ready = true;
    emit readyChanged();
}

void SettingsPageState::submit()
{
    guarded([this] {
        const QString text = m_text;
        QObject* context = longLivedContext();
        reportFailures(obtainPreferences()
                           .then(context,
                                 [text](const std::shared_ptr<PreferenceStore>& store) {
                                     return store->setString(controllerAddressKey, text);
                                 })
                           .unwrap()
                           .then(context, whileAlive(this, [text](SettingsPageState& state) {
                                     state.showSubmitted(text);
                                 })));
    });
}

void SettingsPageState::showSubmitted(const QString& address)
{
    // Fixed text, matched by tests: do not reword.
    const QString prefix = QStringLiteral("Submitted: ");
    m_messages << Message{prefix + address, prefix + isolated(address)};
    if (m_messages.size() == 1)
        emit messageChanged();
}

void SettingsPageState::dismissMessage()
{
    if (m_messages.isEmpty())
        return;
    m_messages.removeFirst();
    emit messageChanged();
}

} // namespace zel
