// One app per user: the first launch listens on a local socket of this user's own; a later
// launch hands over to it (the running app raises its window) and ends. A socket left behind by
// a crashed app answers nobody and is taken over. Either side talks only to a process of the
// same user: a stranger can neither raise the window nor make a launch end without one.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

namespace zel {

// This user's socket name, made from the user and the app's data folder, in a folder that only
// this user may enter (Unix: the user's runtime folder, else one under the data folder; Windows:
// a pipe name that the server lets only this user into). Empty when no such place can be had.
// Call it once the application's names are set.
QString singleInstanceName();

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // A connection that has not sent its request by then is closed.
    static constexpr std::chrono::milliseconds silentConnectionTimeout{2000};
    // Connections kept open at once; one more is closed on the spot.
    static constexpr int maxConnections = 4;

    // An empty name: no place to meet later launches; this one runs on its own.
    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // True when a running app took the hand-over: this launch should end (with exit code 0).
    // Otherwise this one listens from now on; false too when even that failed, and the app then
    // runs on its own.
    bool handOverOrListen();

    // Tries the running app only: true when it took the hand-over.
    bool handOver() const;

    bool listening() const { return m_server.isListening(); }

    // Connections accepted and not yet closed.
    int openConnections() const { return m_openConnections; }

signals:
    // Another launch asked this app to show itself.
    void activationRequested();

private:
    bool listen();
    void acceptConnections();

    QString m_name;
    // Before the server: its connections, closed with it, still count themselves out.
    int m_openConnections = 0;
    QLocalServer m_server;
};

} // namespace zel
