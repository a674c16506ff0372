// Settings screen behaviour.
#include "settings_page.h"

#include "controller_address.h"
#include "display_text.h"

#include "platform/app_support_report.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <memory>

namespace zel {

SettingsPageState::SettingsPageState(QObject* parent) : QObject(parent)
{
    connect(&m_search, &ControllerSearch::progressChanged, this,
            &SettingsPageState::updateProgress);
    connect(&m_search, &ControllerSearch::found, this, &SettingsPageState::onFound);
    connect(&m_search, &ControllerSearch::ended, this,
            [this](const QString& text, const QString& display) {
                showMessage(text, display);
                updateProgress();
            });
    loadPreferences();
}

void SettingsPageState::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_advice = addressAdvice(text);
    emit textChanged();
}

// The screen may be popped while the store is still being obtained, so the continuations hang
// on a long-lived context and look the state up through a guarded pointer. A store that cannot
// be read still gives the form (with an empty field and a way back) and reports why.
void SettingsPageState::loadPreferences()
{
    QPointer<SettingsPageState> self(this);
    QObject* context = longLivedContext();
    services::preferences()
        .then(context,
              [self](const std::shared_ptr<PreferenceStore>& store) {
                  const QString stored = store->getString(controllerAddressKey).value_or(QString());
                  const QString bssid = store->getString(controllerBssidKey).value_or(QString());
                  if (self)
                      self->becomeReady(stored, bssid);
              })
        .onFailed(context,
                  [self](const std::exception& error) {
                      if (self)
                          self->becomeReady(QString(), QString());
                      reportUnhandledException(error);
                  })
        .onFailed(context, [self] {
            if (self)
                self->becomeReady(QString(), QString());
            reportUnhandledError(QStringLiteral("Unknown error"));
        });
}

void SettingsPageState::becomeReady(const QString& text, const QString& bssid)
{
    if (m_ready)
        return;
    m_storedAddress = text;
    // A stored value that is not a hardware address offers no search.
    m_bssid = pc_network::parseMacAddress(bssid);
    if (m_bssid)
        emit searchChanged();
    setText(text);
    m_ready = true;
    emit readyChanged();
}

void SettingsPageState::submit()
{
    store(m_text);
}

void SettingsPageState::useSuggestion()
{
    if (!m_advice.suggestion.isEmpty())
        setText(m_advice.suggestion);
}

void SettingsPageState::useFoundAddress()
{
    const QString address = messageAddress();
    if (address.isEmpty())
        return;
    dismissMessage();
    store(address);
}

// Exactly the text given, and a message once the store has answered, whichever way.
void SettingsPageState::store(const QString& address)
{
    guarded([this, address] {
        storeControllerAddressFor(
            this, address,
            [this, address] {
                m_storedAddress = address;
                const SubmittedMessage message = submittedMessage(address);
                showMessage(message.text, message.display);
            },
            [this](const SubmittedMessage& message) {
                showMessage(message.text, message.display);
            });
    });
}

void SettingsPageState::showMessage(const QString& text, const QString& display,
                                    const QString& address)
{
    // A message that offers its address waits for the user, so a newer one takes its place.
    if (!m_messages.isEmpty() && !m_messages.first().address.isEmpty()) {
        m_messages.removeFirst();
        m_messages.prepend(Message{text, display, address});
        emit messageChanged();
        return;
    }
    m_messages << Message{text, display, address};
    if (m_messages.size() == 1)
        emit messageChanged();
}

QString SettingsPageState::bssid() const
{
    return m_bssid ? pc_network::macAddressText(*m_bssid) : QString();
}

void SettingsPageState::findController()
{
    // Called from QML: a service that cannot answer is reported, never thrown into the engine.
    guarded([this] {
        if (!m_bssid || searching())
            return;
        // Towards the stored address: the PC may be on Ethernet in the same network by now.
        m_search.start(m_storedAddress, *m_bssid);
        updateProgress();
    });
}

void SettingsPageState::cancelFind()
{
    if (!searching())
        return;
    m_search.cancel();
}

void SettingsPageState::updateProgress()
{
    emit searchChanged();
    const bool nowSearching = searching();
    if (nowSearching != m_wasSearching) {
        m_wasSearching = nowSearching;
        if (nowSearching)
            emit searchStarted();
        else
            emit searchEnded();
    }
}

void SettingsPageState::onFound(const QString& address)
{
    setText(address);
    // Fixed text: do not reword.
    const QString prefix = QStringLiteral("Found at ");
    showMessage(prefix + address, prefix + isolated(address), address);
    updateProgress();
}

QString SettingsPageState::version() const
{
    return pc_network::appVersion();
}

void SettingsPageState::copySupportReport()
{
    guarded([this] {
        reportFailures(appSupportReport().then(
            longLivedContext(),
            whileAlive<const QString&>(this, [](SettingsPageState& state, const QString& report) {
                services::clipboard()->setText(report);
                // Fixed text: do not reword.
                const QString copied = QStringLiteral("Support report copied");
                state.showMessage(copied, copied);
            })));
    });
}

QUrl SettingsPageState::reportFolder() const
{
    return QUrl::fromLocalFile(supportReportFolder());
}

QUrl SettingsPageState::reportFile() const
{
    return QUrl::fromLocalFile(
        QDir(supportReportFolder()).filePath(supportReportFileName(QDate::currentDate())));
}

void SettingsPageState::saveSupportReport(const QUrl& file)
{
    const auto failed = [](const QString& reason) {
        const QString text =
            QStringLiteral("The support report could not be saved: %1").arg(reason);
        return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
    };
    if (!file.isLocalFile()) {
        const QString text = failed(QStringLiteral("it can only be saved to a file on this PC"));
        showMessage(text, text);
        return;
    }
    const QString path = file.toLocalFile();
    // The file is written even when the screen has gone meanwhile; only the word about it needs
    // the screen.
    guarded([this, path, failed] {
        reportFailures(
            appSupportReport().then(longLivedContext(), [self = QPointer<SettingsPageState>(this),
                                                         path, failed](const QString& report) {
                const std::optional<QString> reason = writeSupportReport(path, report);
                if (!self)
                    return;
                if (reason) {
                    self->showMessage(failed(*reason), failed(displayLine(*reason)));
                    return;
                }
                const QString name = QFileInfo(path).fileName();
                const QString saved = QStringLiteral("Support report saved as ");
                self->showMessage(saved + name, saved + isolated(name));
            }));
    });
}

void SettingsPageState::dismissMessage()
{
    if (m_messages.isEmpty())
        return;
    m_messages.removeFirst();
    emit messageChanged();
}

} // namespace zel
