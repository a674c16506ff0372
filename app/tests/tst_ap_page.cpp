// The access point mode screen: its instructions, the network list and the setup page.
#include "fakes/app_test_fixture.h"
#include "views/ap_page.h"

#include <QtTest>

using namespace zel;
using Run = testing::FakeProcessLauncher::Run;

class TestApPage : public QObject
{
    Q_OBJECT

private slots:
    void instructionsAreExact()
    {
        const QString expected =
            "1. Make sure your irrigation controller is powered on.\n\n"
            "2. Press the \"Page\" button on the controller until the screen says \"Enter AP "
            "Mode\". \n\n"
            "3. Press the \"Enter\"button. Press the \"Cursor\" button, so that the blinking "
            "cursor is "
            "next to \"YES\". \n\n"
            "4. Press the \"Enter\" button. The screen should now say \"AP Mode\". \n\n"
            "5. Tap the \"connect\" button below, and connect to the network named "
            "\"ZEL_RM318_Temp\". \n\n"
            "6. After connecting, return to this page and tap the \"Go to controller\" button "
            "below.\n\n"
            "Note that AP Mode will only be available for 5 minutes. ";
        ApPageState state;
        QCOMPARE(state.instructions(), expected);
        QCOMPARE(state.instructions().size(), 544);
        QCOMPARE(state.instructions().count('\n'), 12);
        QCOMPARE(state.instructions().split("\n\n").size(), 7);
    }

    void connectRunsTheNetworkListCommandEachTime()
    {
        testing::AppTestFixture fixture;
        ApPageState state;
        state.openNetworkList();
        state.openNetworkList();
        const Run run{"explorer.exe ms-availablenetworks:", {}};
        QCOMPARE(fixture.processLauncher->runs, (QList<Run>{run, run}));
        QVERIFY(fixture.unhandled.isEmpty());
        QVERIFY(fixture.urlOpener->canOpenRequests.isEmpty());
    }

    void connectFailuresAreReported_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("line");
        QTest::newRow("start fails") << true << "Unhandled error: Could not start cmd.exe";
        QTest::newRow("no launcher")
            << false << "Unhandled error: The process launcher is not registered";
    }

    void connectFailuresAreReported()
    {
        QFETCH(bool, registered);
        QFETCH(QString, line);
        testing::AppTestFixture fixture;
        fixture.processLauncher->failStarts = true;
        if (!registered)
            services::setProcessLauncher(nullptr);
        ApPageState state;
        state.openNetworkList();
        QCOMPARE(fixture.unhandled, QStringList{line});
    }

    void goToControllerAsksAboutTheFixedUrl_data()
    {
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("unhandled");
        QTest::newRow("opens") << true << QStringList{"http://192.168.1.2/#"} << QStringList{};
        QTest::newRow("refused") << false << QStringList{}
                                 << QStringList{
                                        "Unhandled error: Could not launch http://192.168.1.2/#"};
    }

    void goToControllerAsksAboutTheFixedUrl()
    {
        QFETCH(bool, canOpen);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, unhandled);
        testing::AppTestFixture fixture;
        fixture.urlOpener->canOpenAnswer = canOpen;
        // The stored address plays no part here.
        fixture.preferences->values.insert("ip", "10.0.0.7");
        ApPageState state;
        state.openWebBrowser();
        QTRY_COMPARE(fixture.urlOpener->opened, opened);
        QTRY_COMPARE(fixture.unhandled, unhandled);
        QCOMPARE(fixture.urlOpener->canOpenRequests, QStringList{"http://192.168.1.2/#"});
        QVERIFY(fixture.processLauncher->runs.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApPage)
#include "tst_ap_page.moc"
