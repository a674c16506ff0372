// The mock NetworkManager (mock_networkmanager.py on python3-dbusmock) as one test runs it: on
// the bus the test process was given, from start() until this object goes. A test target that
// includes this defines SYSTEM_PYTHON, and MOCK_NETWORK_MANAGER unless it names its script.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace zel_testing {

class MockNetworkManager
{
public:
#ifdef MOCK_NETWORK_MANAGER
    MockNetworkManager() : MockNetworkManager(QStringLiteral(MOCK_NETWORK_MANAGER))
    {}
#endif
    // Another mock script of the same kind (ready on its first line, gone when its standard
    // input closes).
    explicit MockNetworkManager(const QString& script) : m_script(script)
    {}
    MockNetworkManager(const MockNetworkManager&) = delete;
    MockNetworkManager& operator=(const MockNetworkManager&) = delete;
    ~MockNetworkManager()
    {
        stop();
    }

    // The script's arguments (its scenario file and what follows). Empty on success, else what
    // went wrong.
    QString start(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(SYSTEM_PYTHON));
        m_process.setArguments(QStringList{m_script} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const bool answered = QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
            60000);
        const QByteArray line = m_process.readLine().trimmed();
        if (!answered || line != "ready")
            return QStringLiteral("the mock NetworkManager did not start: ")
                   + QString::fromUtf8(line);
        return {};
    }

    // Its standard input closed, it ends; one that does not is killed.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QString m_script;
    QProcess m_process;
};

} // namespace zel_testing
