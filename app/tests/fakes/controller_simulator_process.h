// The controller simulator as a child process, for tests that walk the guided setup with real
// sockets inside a network namespace. The program comes from ZEL_CONTROLLER_SIMULATOR.
#pragma once

#include <QByteArray>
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
        return QTest::qWaitFor(
            [this] {
                m_output += m_process.readAllStandardOutput();
                return m_output.contains("ready\n");
            },
            10000);
    }

    // The simulator's "decoded ..." line, or an empty text before it decoded a request.
    QString decodedLine()
    {
        m_output += m_process.readAllStandardOutput();
        for (const QByteArray& line : m_output.split('\n'))
            if (line.startsWith("decoded "))
                return QString::fromUtf8(line);
        return {};
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace zel::testing
