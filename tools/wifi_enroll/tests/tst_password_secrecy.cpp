// wifi-enroll --verbose must never spell out the password it was given, whether the run
// succeeds, cannot start or is refused. Runs inside a network namespace of its own
// (scripts/netns-run), with the controller simulator answering.
#include "password_spellings.h"

#include <QProcess>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString toolPath = QStringLiteral(WIFI_ENROLL_TOOL);
const QString simulatorPath = QStringLiteral(CONTROLLER_SIMULATOR);
constexpr int processTimeoutMs = 60'000;

} // namespace

class TestPasswordSecrecy : public QObject
{
    Q_OBJECT
private slots:
    void verboseOutputHidesThePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("holdPort");
        QTest::newRow("answered") << QStringLiteral("Gr\u00fcn-Kohl-42!") << true << false;
        QTest::newRow("port held") << QStringLiteral("Gr\u00fcn-Kohl-42!") << false << true;
        QTest::newRow("too short") << QStringLiteral("Kohl-42") << false << false;
        QTest::newRow("too long") << QString(65, QLatin1Char('K')) + "ohl" << false << false;
    }

    void verboseOutputHidesThePassword()
    {
        QFETCH(QString, password);
        QFETCH(bool, answered);
        QFETCH(bool, holdPort);

        QProcess simulator;
        if (answered) {
            simulator.start(simulatorPath, {"--ip", "192.168.1.57", "--timeout", "60"});
            QVERIFY(simulator.waitForReadyRead(processTimeoutMs));
        }
        // A worker of an earlier run may still be letting go of the port.
        std::unique_ptr<QUdpSocket> holder;
        if (holdPort) {
            QTRY_VERIFY([&] {
                holder = std::make_unique<QUdpSocket>();
                return holder->bind(QHostAddress::AnyIPv4, 18266,
                                    QAbstractSocket::DontShareAddress);
            }());
        }

        QProcess tool;
        tool.start(toolPath, {"provision", "--ssid", "garden", "--verbose", "--timeout", "60"});
        QVERIFY(tool.waitForStarted());
        tool.write(password.toUtf8() + "\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(processTimeoutMs));
        const QByteArray out = tool.readAllStandardOutput() + tool.readAllStandardError();
        QCOMPARE(tool.exitCode() == 0, answered);
        // The verbose switch was in effect: the worker's debug lines are there.
        if (!password.startsWith("K"))
            QVERIFY2(out.contains("[DEBUG] ssid ["), out.constData());
        for (const QByteArray& spelling : wifi_enroll::testing::passwordSpellings(password))
            QVERIFY2(!out.contains(spelling), (spelling + " in:\n" + out).constData());
        if (answered) {
            QVERIFY(out.contains("ip=192.168.1.57"));
            simulator.waitForFinished(processTimeoutMs);
        }
    }
};

QTEST_GUILESS_MAIN(TestPasswordSecrecy)
#include "tst_password_secrecy.moc"
