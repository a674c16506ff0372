// One app per user: the first launch listens on a local socket of this user's own; a later
// launch hands over to it (the running app raises its window) and ends. A socket left behind by
// a crashed app answers nobody and is taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zel {

// This user's socket name, made from the app's data folder (Unix: in the user's runtime folder
// when there is one). Call it once the application's names are set.
QString singleInstanceName();

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // True when a running app took the hand-over: this launch should end (with exit code 0).
    // Otherwise this one listens from now on; false too when even that failed, and the app then
    // runs on its own.
    bool handOverOrListen();

    // Tries the running app only: true when it took the hand-over.
    bool handOver() const;

    bool listening() const { return m_server.isListening(); }

signals:
    // Another launch asked this app to show itself.
    void activationRequested();

private:
    bool listen();
    void acceptConnections();

    QString m_name;
    QLocalServer m_server;
};

} // namespace zel
