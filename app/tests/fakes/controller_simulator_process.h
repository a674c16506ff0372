// The controller simulator as a child process, for tests that walk the guided setup with real
// sockets inside a network namespace. The program comes from ZEL_CONTROLLER_SIMULATOR.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QProcess>
#include <QStringList>
#include <QtTest>

namespace zel::testing {

class ControllerSimulatorProcess
{
public:
    explicit ControllerSimulatorProcess(const QStringList& arguments)
    {
        m_process.start(qEnvironmentVariable("ZEL_CONTROLLER_SIMULATOR"), arguments);
    }

    ~ControllerSimulatorProcess()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    ControllerSimulatorProcess(const ControllerSimulatorProcess&) = delete;
    ControllerSimulatorProcess& operator=(const ControllerSimulatorProcess&) = delete;

    // True once the simulator listens on its port.
    bool waitUntilReady()
    {
        return QTest::qWaitFor([this] { return lines().contains("ready"); }, 10000);
    }

    // The simulator's "decoded ..." line, or an empty text before it decoded a request.
    QString decodedLine()
    {
        for (const QByteArray& line : lines())
            if (line.startsWith("decoded "))
                return QString::fromUtf8(line);
        return {};
    }

private:
    // The whole lines so far, each without its end (a "\r" too: a program in text mode on
    // Windows ends its lines so).
    QByteArrayList lines()
    {
        m_output += m_process.readAllStandardOutput();
        QByteArrayList whole = m_output.split('\n');
        whole.removeLast();
        for (QByteArray& line : whole) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        return whole;
    }

    QProcess m_process;
    QByteArray m_output;
};

} // namespace zel::testing
