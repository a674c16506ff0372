// The mock NetworkManager and firewalld of one scenario (mock_pc_network.py), as a process that
// the test starts and that goes away with this object.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTest>

namespace pc_network::testing {

// The mock services of one scenario; they go away with this object.
class MockServices
{
public:
    MockServices() = default;
    MockServices(const MockServices&) = delete;
    MockServices& operator=(const MockServices&) = delete;
    ~MockServices()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Empty on success, else what went wrong.
    QString start(const QByteArray& scenario)
    {
        m_process.setProgram(QStringLiteral(SYSTEM_PYTHON));
        m_process.setArguments({QStringLiteral(MOCK_PC_NETWORK), QString::fromUtf8(scenario)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const bool answered = QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
            60000);
        const QByteArray line = m_process.readLine().trimmed();
        if (!answered || line != "ready")
            return QStringLiteral("the mock services did not start: ") + QString::fromUtf8(line);
        return {};
    }

private:
    QProcess m_process;
};

} // namespace pc_network::testing
