// The helper programs of the tool's namespace tests.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QtTest>

// A program, in a namespace when one is named, that says "ready" once it is listening. It is
// asked to end by closing its standard input, then by a signal.
class ReadyProcess
{
public:
    static constexpr int startTimeoutMs = 60'000;

    ReadyProcess(const QString& netns, const QString& program, const QStringList& arguments)
    {
        if (netns.isEmpty()) {
            m_process.start(program, arguments);
        } else {
            m_process.start(QStringLiteral("ip"),
                            QStringList{"netns", "exec", netns, program} + arguments);
        }
        m_ready =
            m_process.waitForStarted()
            && QTest::qWaitFor(
                [this] {
                    return m_process.canReadLine() || m_process.state() == QProcess::NotRunning;
                },
                startTimeoutMs)
            && m_process.readLine().trimmed() == "ready";
    }
    ReadyProcess(const ReadyProcess&) = delete;
    ReadyProcess& operator=(const ReadyProcess&) = delete;
    ~ReadyProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (m_process.waitForFinished(3'000))
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5'000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool isReady() const { return m_ready; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    bool m_ready = false;
};
