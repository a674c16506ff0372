// The limit on a log line that outside traffic can set off: which lines are written, and the
// counts of the ones left out.
#include "fake_clock.h"
#include "log_rate_limiter.h"

#include <QtTest>

using namespace wifi_enroll;

class TestLogRateLimiter : public QObject
{
    Q_OBJECT
private slots:
    void writesOneLinePerSecond_data();
    void writesOneLinePerSecond();
};

void TestLogRateLimiter::writesOneLinePerSecond_data()
{
    // An occurrence at each time (ms); for each, -1 when its line is left out, otherwise the
    // count reported with it; then the count still left out when the writer ends.
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<qint64>>("decisions");
    QTest::addColumn<qint64>("leftOutAtEnd");

    QTest::newRow("first line, at time zero") << QList<qint64>{0} << QList<qint64>{0} << qint64{0};
    QTest::newRow("burst within a second")
        << QList<qint64>{0, 0, 1, 500, 999} << QList<qint64>{0, -1, -1, -1, -1} << qint64{4};
    QTest::newRow("next line carries the count")
        << QList<qint64>{0, 10, 20, 1000, 1001} << QList<qint64>{0, -1, -1, 2, -1} << qint64{1};
    QTest::newRow("interval counts from the last line written")
        << QList<qint64>{100, 900, 1099, 1100, 1800, 2099, 2100}
        << QList<qint64>{0, -1, -1, 2, -1, -1, 2} << qint64{0};
    QTest::newRow("quiet traffic is written whole")
        << QList<qint64>{0, 5000, 10000} << QList<qint64>{0, 0, 0} << qint64{0};
    QTest::newRow("clock set back")
        << QList<qint64>{5000, 5001, 1000, 1001} << QList<qint64>{0, -1, 1, -1} << qint64{1};
    QTest::newRow("sustained flood")
        << QList<qint64>{0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000}
        << QList<qint64>{0, -1, -1, -1, 3, -1, -1, -1, 3} << qint64{0};
}

void TestLogRateLimiter::writesOneLinePerSecond()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<qint64>, decisions);
    QFETCH(qint64, leftOutAtEnd);

    // Far from zero, so that "no line yet" cannot hide behind a last line at time zero.
    constexpr qint64 epochMs = 1'765'800'000'000;
    auto clock = std::make_shared<FakeClock>();
    LogRateLimiter limiter(clock);
    QList<qint64> actual;
    for (const qint64 ms : times) {
        clock->setMilliseconds(epochMs + ms);
        actual << limiter.admit().value_or(-1);
    }
    QCOMPARE(actual, decisions);
    QCOMPARE(limiter.takeLeftOut(), leftOutAtEnd);
    QCOMPARE(limiter.takeLeftOut(), 0);
}

QTEST_GUILESS_MAIN(TestLogRateLimiter)
#include "tst_log_rate_limiter.moc"
