// The desktop opener's can-open check, against stand-in xdg-utils that record their arguments.
#include "platform/url_opener.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zel;

// Each test writes shell scripts named like the real tools into a temporary directory, points PATH
// there and asks the opener about a URL. The scripts log how they were called, so a test can check
// the command as well as the answer. init() clears scripts and log before each test, so none sees
// another's tools.
class TestUrlOpenerLinux : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    // Read at construction, before init() first replaces PATH.
    QByteArray m_originalPath = qgetenv("PATH");

    void writeTool(const QString& name, const QByteArray& body)
    {
        QFile tool(m_bin.filePath(name));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho \"$0 $*\" >> " + m_bin.filePath("calls.log").toUtf8() + "\n"
                   + body);
        tool.close();
        // Without the execute bit the script could not be started as a program.
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                            | QFileDevice::ExeOwner);
    }

    QString calls() const
    {
        QFile log(m_bin.filePath("calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // $0 holds the script's full path; dropping the random directory leaves text that can be
        // compared.
        return QString::fromUtf8(log.readAll()).replace(m_bin.path() + "/", "");
    }

    bool canOpen(const QString& url)
    {
        DesktopUrlOpener opener;
        QFuture<bool> answer = opener.canOpen(url);
        // Runs the event loop while waiting; no answer within five seconds counts as no.
        if (!QTest::qWaitFor([&] { return answer.isFinished(); }, 5000))
            return false;
        return answer.result();
    }

private slots:
    void init()
    {
        QFile::remove(m_bin.filePath("calls.log"));
        QFile::remove(m_bin.filePath("xdg-open"));
        QFile::remove(m_bin.filePath("xdg-mime"));
        // Only the stand-ins and the shell are found.
        qputenv("PATH", (m_bin.path() + ":/bin").toUtf8());
    }

    void cleanupTestCase() { qputenv("PATH", m_originalPath); }

    void asksForTheSchemeHandler()
    {
        writeTool("xdg-mime", "echo firefox.desktop\n");
        QVERIFY(canOpen("ftp://192.168.1.2/"));
        // Comparing the whole log also proves that nothing else was called.
        QCOMPARE(calls(), "xdg-mime query default x-scheme-handler/ftp\n");
    }

    void webUrlsFallBackToXdgOpen()
    {
        // Succeeds but prints no handler.
        writeTool("xdg-mime", "exit 0\n");
        QVERIFY(!canOpen("http://0/"));
        writeTool("xdg-open", "exit 0\n");
        QVERIFY(canOpen("http://0/"));
        // Still no with xdg-open present: the fallback does not cover mailto.
        QVERIFY(!canOpen("mailto:someone"));
    }

    void nothingInstalledMeansNo() { QVERIFY(!canOpen("http://192.168.1.2/#")); }
};

QTEST_GUILESS_MAIN(TestUrlOpenerLinux)
#include "tst_url_opener_linux.moc"
