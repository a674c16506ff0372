// The settings screen: shows and changes the controller address.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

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

public:
    explicit SettingsPageState(QObject* parent = nullptr);

    bool isReady() const { return m_ready; }
    QString text() const { return m_text; }
    void setText(const QString& text);

    // The message bar's text; empty while no message is shown.
    QString message() const { return m_messages.isEmpty() ? QString() : m_messages.first().text; }
    // The same message as drawn: the submitted address isolated and on one line.
    QString messageDisplay() const
    {
        return m_messages.isEmpty() ? QString() : m_messages.first().display;
    }

    Q_INVOKABLE void submit();
    // The message bar has been shown long enough; the next queued message, if any, follows.
    Q_INVOKABLE void dismissMessage();

signals:
    void readyChanged();
    void textChanged();
    void messageChanged();

private:
    void loadPreferences();
    void becomeReady(const QString& text);
    void showSubmitted(const QString& address);

    struct Message
    {
        QString text;
        QString display;
    };

    bool m_ready = false;
    QString m_text;
    QList<Message> m_messages;
};

} // namespace zel
