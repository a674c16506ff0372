// The settings screen: shows and changes the controller address.
#pragma once

#include "controller_address.h"
#include "controller_finder.h"
#include "controller_search.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace zel {

// One per pushed settings screen. It reads the stored address once, then holds the field's
// text; "Submit" stores that text and queues a message for the message bar once the write is
// reported done.
class SettingsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString messageDisplay READ messageDisplay NOTIFY messageChanged)
    // "Find controller" is offered once the guided setup has stored the controller's BSSID.
    Q_PROPERTY(bool canFind READ canFind NOTIFY searchChanged)
    Q_PROPERTY(QString bssid READ bssid NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(QString searchProgress READ searchProgress NOTIFY searchChanged)
    // 0 to 1; negative while the share of the work done is not known.
    Q_PROPERTY(double searchFraction READ searchFraction NOTIFY searchChanged)
    // Under the field: why the card cannot open the text as it stands (empty when it can), and
    // the host that "Use <host>" puts in its place (empty when there is none).
    Q_PROPERTY(QString addressHint READ addressHint NOTIFY textChanged)
    Q_PROPERTY(QString addressHintDisplay READ addressHintDisplay NOTIFY textChanged)
    Q_PROPERTY(QString suggestion READ suggestion NOTIFY textChanged)
    // The address the message bar's "Use this address" stores; empty while it offers none.
    Q_PROPERTY(QString messageAddress READ messageAddress NOTIFY messageChanged)
    // The About section's version: this build's.
    Q_PROPERTY(QString version READ version CONSTANT)
    // Where "Save support report…" proposes to save it, and under which name.
    Q_PROPERTY(QUrl reportFolder READ reportFolder CONSTANT)
    Q_PROPERTY(QUrl reportFile READ reportFile CONSTANT)

public:
    explicit SettingsPageState(QObject* parent = nullptr);

    bool isReady() const { return m_ready; }
    QString text() const { return m_text; }
    void setText(const QString& text);

    // The message bar's text; empty while no message is shown.
    QString message() const { return m_messages.isEmpty() ? QString() : m_messages.first().text; }
    // The same message as drawn: outside text in it (a submitted address, an adapter's name)
    // isolated and on one line.
    QString messageDisplay() const
    {
        return m_messages.isEmpty() ? QString() : m_messages.first().display;
    }

    QString addressHint() const { return m_advice.hint; }
    QString addressHintDisplay() const { return m_advice.hintDisplay; }
    QString suggestion() const { return m_advice.suggestion; }
    QString messageAddress() const
    {
        return m_messages.isEmpty() ? QString() : m_messages.first().address;
    }

    bool canFind() const { return m_bssid.has_value(); }
    QString bssid() const;
    bool searching() const { return m_search.running(); }
    QString searchProgress() const { return m_search.progress(); }
    double searchFraction() const { return m_search.fraction(); }

    Q_INVOKABLE void submit();
    // "Use <host>": the field's text becomes the suggested host; nothing is stored until Submit.
    Q_INVOKABLE void useSuggestion();
    // "Use this address" in the found message: stored as Submit stores the field's text.
    Q_INVOKABLE void useFoundAddress();
    // Looks for the stored BSSID on the network that leads to the stored address, never through
    // a VPN; a find puts the address in the field, for the user to submit.
    Q_INVOKABLE void findController();
    Q_INVOKABLE void cancelFind();
    // Puts the support report on the clipboard; the message bar says so once it is there.
    Q_INVOKABLE void copySupportReport();
    // Writes the support report to the file the user picked; the message bar says where it went,
    // or why it could not be written.
    Q_INVOKABLE void saveSupportReport(const QUrl& file);
    QUrl reportFolder() const;
    QUrl reportFile() const;
    QString version() const;
    // The message bar has been shown long enough; the next queued message, if any, follows.
    Q_INVOKABLE void dismissMessage();

signals:
    void readyChanged();
    void textChanged();
    void messageChanged();
    void searchChanged();
    // After searchChanged, when a search has begun or has ended (found, not found, cancelled).
    void searchStarted();
    void searchEnded();

private:
    void loadPreferences();
    void becomeReady(const QString& text, const QString& bssid);
    void store(const QString& address);
    void showMessage(const QString& text, const QString& display, const QString& address = {});
    void updateProgress();
    void onFound(const QString& address);

    struct Message
    {
        QString text;
        QString display;
        // Offered by "Use this address"; such a message stays until the next one.
        QString address;
    };

    bool m_ready = false;
    QString m_text;
    AddressAdvice m_advice;
    QList<Message> m_messages;
    QString m_storedAddress;
    std::optional<pc_network::MacAddress> m_bssid;
    bool m_wasSearching = false;
    // Goes with the screen, and with it every later signal of the search.
    ControllerSearch m_search;
};

} // namespace zel
