// The sweep's plan (which addresses) and pace (how fast, per socket), on a clock the test sets.
#include "subnet_sweep.h"

#include <QHostAddress>
#include <QtTest>

#include <map>
#include <set>

using namespace pc_network;

namespace {

std::uint32_t ip(const QString& text)
{
    return QHostAddress(text).toIPv4Address();
}

// One attempt to send, whether or not it succeeded; the time is in milliseconds on the test's
// clock.
struct Send
{
    std::int64_t at;
    int socket;
    std::uint32_t address;
};

// Ticks the pacer from 0 ms at each step (with pauses where given) until it is done; every
// send is recorded and answered by `succeeds`.
std::vector<Send> runPacer(SweepPacer& pacer, const std::function<std::int64_t(int)>& step,
                           const std::function<bool(const Send&)>& succeeds,
                           std::int64_t limit = 60000)
{
    std::vector<Send> sends;
    std::int64_t now = 0;
    // The time limit ends the loop when a pacer never finishes; the callers' check of finished()
    // then fails instead of the test hanging.
    for (int tick = 0; !pacer.finished() && now <= limit; ++tick) {
        pacer.sendDue(now, [&](int socket, std::uint32_t address) {
            // The attempt is recorded before it is answered, so refused sends are in the result
            // too and count in busiestWindow().
            sends.push_back({now, socket, address});
            return succeeds(sends.back());
        });
        // The clock moves only between ticks, so whatever one tick sends carries the same time.
        now += step(tick);
    }
    return sends;
}

// The largest number of sends of one socket in any window (a, a + window].
int busiestWindow(const std::vector<Send>& sends, int socket, std::int64_t window)
{
    std::vector<std::int64_t> times;
    for (const Send& send : sends) {
        if (send.socket == socket)
            times.push_back(send.at);
    }
    int most = 0;
    // Two indices slide over the times, which ascend because the clock never runs backwards. For
    // each send as the window's end, begin skips those that have dropped out. With times 0, 400
    // and 1000 and a window of 1000, the last step drops 0 and counts 2. For a positive window
    // begin cannot pass end, as a time is never at or below itself minus the window.
    for (std::size_t end = 0, begin = 0; end < times.size(); ++end) {
        while (times[begin] <= times[end] - window)
            ++begin;
        most = std::max(most, int(end - begin + 1));
    }
    return most;
}

} // namespace

class TestSubnetSweep : public QObject
{
    Q_OBJECT
private slots:
    void plan_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("second"); // another address of the adapter, or empty
        QTest::addColumn<QString>("subnet");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        // 254 host addresses less the PC's own leave 253; the network and broadcast addresses are
        // not in the plan.
        QTest::newRow("/24") << "192.168.1.20" << 24 << ""
                             << "192.168.1.0/24" << 253 << "192.168.1.1"
                             << "192.168.1.254";
        QTest::newRow("/22") << "192.168.5.1" << 22 << ""
                             << "192.168.4.0/22" << 1021 << "192.168.4.1"
                             << "192.168.7.254";
        // A subnet larger than a /22 is cut down to the /22 that holds the PC: 9 & 252 is 8, hence
        // 172.16.8.0.
        QTest::newRow("/16: the /22 around this PC") << "172.16.9.9" << 16 << ""
                                                     << "172.16.8.0/22" << 1021 << "172.16.8.1"
                                                     << "172.16.11.254";
        QTest::newRow("/8: the /22 around this PC") << "10.200.0.3" << 8 << ""
                                                    << "10.200.0.0/22" << 1021 << "10.200.0.1"
                                                    << "10.200.3.254";
        // The block is .4 to .7 with hosts .5 and .6, and .5 is the PC.
        QTest::newRow("/30") << "10.1.1.5" << 30 << ""
                             << "10.1.1.4/30" << 1 << "10.1.1.6"
                             << "10.1.1.6";
        // Two addresses leave no room for a network and a broadcast address, so the one ending in
        // 0 is a host like the other.
        QTest::newRow("/31: both are hosts") << "10.0.0.0" << 31 << ""
                                             << "10.0.0.0/31" << 1 << "10.0.0.1"
                                             << "10.0.0.1";
        QTest::newRow("/32: nobody") << "10.0.0.7" << 32 << ""
                                     << "10.0.0.7/32" << 0 << ""
                                     << "";
        // The second address is also the last host, so both the count and the end of the range
        // move down by one.
        QTest::newRow("own second address skipped") << "192.168.1.20" << 24 << "192.168.1.254"
                                                    << "192.168.1.0/24" << 252 << "192.168.1.1"
                                                    << "192.168.1.253";
        QTest::newRow("own address first") << "192.168.1.1" << 24 << ""
                                           << "192.168.1.0/24" << 253 << "192.168.1.2"
                                           << "192.168.1.254";
    }
    void plan()
    {
        QFETCH(QString, address);
        QFETCH(int, prefix);
        QFETCH(QString, second);
        QFETCH(QString, subnet);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);

        Adapter adapter{"eth0", "eth0", 2, {{ip(address), prefix}}};
        // The second address always gets a /24. It must not change the plan's subnet or source,
        // which follow the first address.
        if (!second.isEmpty())
            adapter.ipv4.push_back({ip(second), 24});
        const auto plan = sweepPlan(adapter);
        QVERIFY(plan);
        QCOMPARE(plan->subnetText(), subnet);
        QCOMPARE(plan->source, ip(address));
        QCOMPARE(int(plan->addresses.size()), count);
        // For a /32 the plan exists but is empty, and front() and back() on an empty vector would
        // be undefined.
        if (count == 0)
            return;
        QCOMPARE(QHostAddress(plan->addresses.front()).toString(), first);
        QCOMPARE(QHostAddress(plan->addresses.back()).toString(), last);
        QVERIFY(std::is_sorted(plan->addresses.begin(), plan->addresses.end()));
        // Looking at neighbours is enough to find duplicates because the line above has proved the
        // order.
        QVERIFY(std::adjacent_find(plan->addresses.begin(), plan->addresses.end())
                == plan->addresses.end());
        // Only the subnet, never the PC itself.
        const std::uint32_t mask = 0xFFFFFFFFu << (32 - plan->prefixLength);
        // For a /22 the shift is 10 bits and the mask 0xFFFFFC00. The plan's own prefix length is
        // used, not the adapter's, since the /16 and /8 rows are narrowed.
        for (std::uint32_t target : plan->addresses) {
            QCOMPARE(target & mask, plan->network);
            QVERIFY(target != ip(address));
            QVERIFY(second.isEmpty() || target != ip(second));
        }
    }

    void noAddressNoPlan()
    {
        QVERIFY(!sweepPlan(Adapter{"eth0", "eth0", 2, {}}));
        // An adapter whose only address is 0 is treated like one without an address.
        QVERIFY(!sweepPlan(Adapter{"eth0", "eth0", 2, {{0, 24}}}));
    }

    void socketsForSweep_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("sockets");
        // Even an empty plan asks for one socket, never for zero.
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("one window of one socket") << 200 << 1;
        // 200 addresses fit one socket's window, so the 201st calls for a second socket.
        QTest::newRow("just over") << 201 << 2;
        QTest::newRow("/24 in one window") << 253 << 2;
        // At 200 for each socket this would take six; the number stops at two and the sweep lasts
        // for several windows instead.
        QTest::newRow("/22: no more than two") << 1021 << 2;
    }
    void socketsForSweep()
    {
        QFETCH(int, addresses);
        QFETCH(int, sockets);
        QCOMPARE(socketsFor(std::size_t(addresses), SweepPacing{}), sockets);
    }

    // The whole plan goes out once, never faster than the cap per socket in any window, with
    // regular ticks, jittery ticks and a long stall of the event loop alike.
    void paceNeverExceedsCap_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("tickPattern"); // 0 regular, 1 jitter, 2 stalls
        QTest::addColumn<int>("doneWithinMs"); // on the test's clock; 0: no bound

        QTest::newRow("/24 regular") << 253 << 0 << 3000;
        QTest::newRow("/24 jitter") << 253 << 1 << 3000;
        QTest::newRow("/24 stalls") << 253 << 2 << 0;
        QTest::newRow("/22 regular") << 1021 << 0 << 9000;
        QTest::newRow("/22 stalls") << 1021 << 2 << 0;
    }
    void paceNeverExceedsCap()
    {
        QFETCH(int, addresses);
        QFETCH(int, tickPattern);
        QFETCH(int, doneWithinMs);

        const SweepPacing pacing;
        std::vector<std::uint32_t> plan;
        for (int i = 0; i < addresses; ++i)
            plan.push_back(0x0A000001u + std::uint32_t(i));
        const int sockets = socketsFor(plan.size(), pacing);
        // The last argument is the starting time and has to match the 0 ms at which runPacer()
        // begins.
        SweepPacer pacer(plan, sockets, pacing, 0);
        // The jitter is computed, not random, so a failure can be repeated. Steps lie between 1
        // and 45 ms: tick 0 gives 1, tick 1 gives 45, tick 2 gives 44. A step is never 0, so the
        // clock keeps moving.
        const auto step = [tickPattern](int tick) -> std::int64_t {
            if (tickPattern == 1)
                return (tick * 7919) % 45 + 1;
            // Ticks 39, 79 and so on are followed by 2.5 s of silence. A pacer that saved up its
            // allowance meanwhile would send too much at once afterwards and break the cap.
            if (tickPattern == 2 && tick % 40 == 39)
                return 2500; // the event loop was busy elsewhere
            return 20;
        };
        const auto sends = runPacer(pacer, step, [](const Send&) { return true; });

        QVERIFY(pacer.finished());
        QCOMPARE(pacer.tried(), addresses);
        // A multiset ignores the order and the socket but keeps the counts, so an address sent
        // twice does not pass for one sent once.
        std::multiset<std::uint32_t> sent;
        for (const Send& send : sends)
            sent.insert(send.address);
        QCOMPARE(sent, std::multiset<std::uint32_t>(plan.begin(), plan.end()));
        for (int socket = 0; socket < sockets; ++socket)
            QVERIFY2(busiestWindow(sends, socket, pacing.windowMilliseconds) <= pacing.perSocketCap,
                     qPrintable(QString::number(socket)));
        if (doneWithinMs > 0)
            QVERIFY2(sends.back().at <= doneWithinMs, qPrintable(QString::number(sends.back().at)));
    }

    // Sweeps started one after another on the same adapter, each stopped after a few ticks,
    // share one budget: per socket the cap holds over all of them, where fresh pacers would each
    // start with a burst. Another adapter has a budget of its own.
    void budgetHoldsAcrossSweeps()
    {
        const SweepPacing pacing;
        std::vector<std::uint32_t> plan;
        for (std::uint32_t i = 1; i <= 253; ++i)
            plan.push_back(0x0A000000u + i);
        const int sockets = socketsFor(plan.size(), pacing);
        SweepBudget budget;
        std::vector<Send> sends;
        std::int64_t now = 0;
        // The inner loop moves the clock by 3 x 20 ms and the outer one by another 20, so a new
        // sweep starts every 80 ms, over three full windows.
        for (; now < 3 * pacing.windowMilliseconds; now += 20) {
            // The pacer is new each time, while the budget lives outside the loop and carries the
            // earlier sends over. The 3 is the adapter the budget is kept for.
            SweepPacer pacer(plan, sockets, pacing, now, &budget, 3);
            for (int tick = 0; tick < 3; ++tick, now += 20)
                pacer.sendDue(now, [&](int socket, std::uint32_t address) {
                    sends.push_back({now, socket, address});
                    return true;
                });
        }
        for (int socket = 0; socket < sockets; ++socket)
            QVERIFY2(busiestWindow(sends, socket, pacing.windowMilliseconds) <= pacing.perSocketCap,
                     qPrintable(QString::number(socket)));

        std::vector<Send> elsewhere;
        // Same budget object and same moment, but adapter 4: its first tick has to send a full
        // burst on each socket, untouched by what adapter 3 has used up.
        SweepPacer other(plan, sockets, pacing, now, &budget, 4);
        other.sendDue(now, [&](int socket, std::uint32_t address) {
            elsewhere.push_back({now, socket, address});
            return true;
        });
        QCOMPARE(int(elsewhere.size()), sockets * pacing.burst);
    }

    // A refused send (a full buffer, an adapter going away) is tried again later, counts against
    // the cap like any send, and after the last attempt the address is given up, not the sweep.
    void failedSendsRetriedLater()
    {
        // The small cap makes the limit bite: 60 addresses on one socket at 20 to a window need at
        // least three windows, even before retries.
        SweepPacing pacing;
        pacing.perSocketCap = 20;
        pacing.burst = 4;
        std::vector<std::uint32_t> plan;
        for (std::uint32_t i = 1; i <= 60; ++i)
            plan.push_back(i);
        const std::uint32_t hopeless = 7;
        std::map<std::uint32_t, int> attempts;
        SweepPacer pacer(plan, 1, pacing, 0);
        const auto sends = runPacer(
            pacer, [](int) { return 20; },
            [&](const Send& send) {
                // Refused attempts are counted as well, which is what the check against
                // maxAttempts below relies on.
                ++attempts[send.address];
                // Everything fails for the first 400 ms; one address fails always.
                return send.at >= 400 && send.address != hopeless;
            });

        // The sweep has to end although one address is never accepted.
        QVERIFY(pacer.finished());
        // Compared before operator[] is used on the map, as that would add an entry for an address
        // that was never tried.
        QCOMPARE(attempts.size(), plan.size());
        QCOMPARE(attempts[hopeless], pacing.maxAttempts);
        std::map<std::uint32_t, std::int64_t> lastFailure;
        // Replays the sends under the same rule of failure as the callback above. Each send is
        // checked against the last failure of its address before it can replace it, so a repeated
        // failure is measured from the one just before.
        for (const Send& send : sends) {
            const auto failed = lastFailure.find(send.address);
            if (failed != lastFailure.end())
                QVERIFY(send.at - failed->second >= pacing.retryDelayMilliseconds);
            if (send.at < 400 || send.address == hopeless)
                lastFailure[send.address] = send.at;
        }
        // Refusals end at 400 ms, so any other address may fail once and must succeed on its
        // second attempt. A retry that came while sends were still being refused would need a
        // third.
        for (std::uint32_t address : plan) {
            if (address != hopeless)
                QVERIFY(attempts[address] <= 2);
        }
        // The list includes the refused attempts, so retries cannot slip past the cap.
        QVERIFY(busiestWindow(sends, 0, pacing.windowMilliseconds) <= pacing.perSocketCap);
    }
};

QTEST_GUILESS_MAIN(TestSubnetSweep)
#include "tst_subnet_sweep.moc"
