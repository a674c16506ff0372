// The home screen's URL building and opening.
#include "fakes/app_test_fixture.h"
#include "views/home_page.h"

#include <QtTest>

using namespace zel;

// The tests tap the home page state and watch a fake opener that records which URLs it was asked
// about and which it opened. Opening the controller reads the stored address first, so its results
// are awaited; errors end up in the fixture's list of unhandled errors.
class TestHomePage : public QObject
{
    Q_OBJECT

private slots:
    void controllerUrl_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("url");
        QTest::newRow("nothing stored") << std::optional<QString>() << "http://0/";
        QTest::newRow("address") << std::optional<QString>("192.168.1.2") << "http://192.168.1.2/";
        QTest::newRow("empty text") << std::optional<QString>("") << "http:///";
        QTest::newRow("blanks kept")
            << std::optional<QString>(" 192.168.1.2 ") << "http:// 192.168.1.2 /";
    }

    void controllerUrl()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, url);
        testing::AppTestFixture fixture;
        // For the row with nothing stored the key stays absent altogether.
        if (stored)
            fixture.preferences->values.insert("ip", *stored);

        HomePageState state;
        state.openWebBrowser();
        QTRY_COMPARE(fixture.urlOpener->opened, QStringList{url});
        QCOMPARE(fixture.urlOpener->canOpenRequests, QStringList{url});
        QVERIFY(fixture.unhandled.isEmpty());
    }

    void refusedUrlOpensNothing()
    {
        testing::AppTestFixture fixture;
        fixture.urlOpener->canOpenAnswer = false;
        HomePageState state;
        state.openWebBrowser();
        // The refusal is reported with the URL in it, and the opener is asked once but never told
        // to open.
        QTRY_COMPARE(fixture.unhandled, QStringList{"Unhandled error: Could not launch http://0/"});
        QCOMPARE(fixture.urlOpener->canOpenRequests, QStringList{"http://0/"});
        QVERIFY(fixture.urlOpener->opened.isEmpty());
    }

    void invalidUrlOpensNothing()
    {
        testing::AppTestFixture fixture;
        fixture.preferences->values.insert("ip", "[::1");
        HomePageState state;
        state.openWebBrowser();
        QTRY_COMPARE(fixture.unhandled, QStringList{"Unhandled error: Invalid URL: http://[::1/"});
        QVERIFY(fixture.urlOpener->canOpenRequests.isEmpty());
    }

    void nextTapUsesANewlyStoredAddress()
    {
        testing::AppTestFixture fixture;
        HomePageState state;
        state.openWebBrowser();
        // The first tap must be finished before the address changes, or it could read the new one
        // and the expected order of URLs would not hold.
        QTRY_COMPARE(fixture.urlOpener->opened.size(), 1);
        fixture.preferences->setString("ip", "10.0.0.7");
        state.openWebBrowser();
        QTRY_COMPARE(fixture.urlOpener->opened, (QStringList{"http://0/", "http://10.0.0.7/"}));
    }

    void unreadableStoreIsReported()
    {
        testing::AppTestFixture fixture;
        // Replaces the provider after the fixture is built. The future already carries the
        // exception, so the failure comes from getting the store, not from reading a value.
        services::setPreferenceStoreProvider([] {
            return QtFuture::makeExceptionalFuture<std::shared_ptr<PreferenceStore>>(
                std::make_exception_ptr(std::runtime_error("store unavailable")));
        });
        HomePageState state;
        state.openWebBrowser();
        QTRY_COMPARE(fixture.unhandled, QStringList{"Unhandled error: store unavailable"});
        QVERIFY(fixture.urlOpener->canOpenRequests.isEmpty());
    }

    void makerSiteOpensWithoutAsking()
    {
        testing::AppTestFixture fixture;
        // The same refusal stops the controller's URL, so a site that still opens shows that this
        // path does not ask.
        fixture.urlOpener->canOpenAnswer = false;
        HomePageState state;
        QCOMPARE(state.makerSiteText(), zelHost());
        state.openWebSite();
        // No stored value is needed here, so the URL is expected at once, without waiting.
        QCOMPARE(fixture.urlOpener->opened, QStringList{"https://" + zelHost()});
        QVERIFY(fixture.urlOpener->canOpenRequests.isEmpty());
    }

    void validUrlTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "http://192.168.1.2/" << true;
        QTest::newRow("fragment") << "http://192.168.1.2/#" << true;
        // Blanks around the host count as valid, in line with the stored address whose blanks are
        // kept and opened.
        QTest::newRow("blanks") << "http:// 1.2.3.4 /" << true;
        QTest::newRow("non-ascii") << "http://café/" << true;
        QTest::newRow("no scheme") << "192.168.1.2/" << false;
        QTest::newRow("open bracket") << "http://[::1/" << false;
        // A percent sign must be followed by two hex digits, and zz are none.
        QTest::newRow("bad escape") << "http://a%zz/" << false;
        QTest::newRow("control character") << "http://a\nb/" << false;
    }

    void validUrlTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Checks the rule directly, without page or store; the open bracket row is the same text
        // that the page rejects in invalidUrlOpensNothing.
        QCOMPARE(isValidUrlText(text), valid);
    }
};

QTEST_GUILESS_MAIN(TestHomePage)
#include "tst_home_page.moc"
