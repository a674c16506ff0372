// The home screen's status with the system's own kernel view, neighbour table, HTTP check and
// search, on a LAN of namespaces (home_status_lan.sh): the stored address taken by another host
// with a web server, the controller found at its new address, that address stored and checked,
// and the card opening it.
#include "fakes/app_test_fixture.h"
#include "views/home_page.h"

#include <QtTest>

using namespace zel;

class TestHomeStatusLan : public QObject
{
    Q_OBJECT

private slots:
    void theControllerComesBack()
    {
        testing::AppTestFixture fixture;
        fixture.useRealKernel();
        services::setControllerCheckFactory([] {
            return std::make_unique<pc_network::ControllerCheck>(
                pc_network::ControllerCheck::systemServices());
        });
        services::setControllerFinderFactory(
            [] { return std::make_unique<pc_network::ControllerFinder>(); });
        fixture.preferences->values.insert("ip", "192.168.60.77");
        fixture.preferences->values.insert("bssid", "02:5a:e1:00:01:37");

        HomePageState state;
        state.setOnTop(true);
        fixture.window->reportFirstFrame();
        QTRY_COMPARE_WITH_TIMEOUT(
            state.status(),
            QStringLiteral("Another device answers at 192.168.60.77: the controller has moved."),
            10000);
        QVERIFY(state.canFind());

        state.findController();
        QTRY_COMPARE_WITH_TIMEOUT(state.foundAddress(), QStringLiteral("192.168.60.137"), 30000);
        state.useFoundAddress();
        QTRY_COMPARE(fixture.preferences->values.value("ip"), QStringLiteral("192.168.60.137"));
        QTRY_COMPARE_WITH_TIMEOUT(state.status(),
                                  QStringLiteral("Controller answers at 192.168.60.137"), 10000);
        state.openWebBrowser();
        QTRY_COMPARE(fixture.urlOpener->opened, QStringList{"http://192.168.60.137/"});

        // Nothing answers at an address nobody holds, within the check's 2 s.
        fixture.preferences->values.insert("ip", "192.168.60.99");
        state.checkAgain();
        QTRY_COMPARE_WITH_TIMEOUT(state.status(),
                                  QStringLiteral("No answer from the controller at 192.168.60.99."),
                                  10000);
        QVERIFY(fixture.unhandled.isEmpty());
    }
};

QTEST_MAIN(TestHomeStatusLan)
#include "tst_home_status_lan.moc"
