// The settings screen: reading the stored address, submitting a new one, the message bar, and
// screens popped while their waits are pending.
#include "fakes/app_test_fixture.h"
#include "views/home_page.h"
#include "views/settings_page.h"

#include <QPromise>
#include <QtTest>

#include <memory>

using namespace zel;

namespace {

using StorePromise = QPromise<std::shared_ptr<PreferenceStore>>;

// A store whose writes finish only when the test says so.
class PendingWriteStore final : public PreferenceStore
{
public:
    // Keeps a missing key (nullopt) apart from one stored with empty text.
    std::optional<QString> getString(const QString& key) const override
    {
        return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }

    // The values change at once, but the future stays pending until finishWrite() or failWrite().
    // A test can thus look at the time between the two.
    QFuture<void> setStrings(const PreferenceValues& written) override
    {
        for (const auto& [key, value] : written)
            values.insert(key, value);
        // QPromise cannot be copied, so it is shared: the list keeps it alive and lets the test
        // finish it later.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        writes << promise;
        return promise->future();
    }

    // The index counts setStrings() calls from 0. The write must have been asked for already, so
    // tests first wait for the size of the list.
    void finishWrite(int index) { writes.at(index)->finish(); }

    void failWrite(int index)
    {
        // The exception has to be set before finish(): a finished promise ignores it, and the
        // write would count as a success.
        writes.at(index)->setException(std::make_exception_ptr(std::runtime_error("disk full")));
        writes.at(index)->finish();
    }

    QHash<QString, QString> values;
    QList<std::shared_ptr<QPromise<void>>> writes;
};

// Obtaining the store waits until the test hands it over or fails it.
std::shared_ptr<StorePromise> deferStore()
{
    // Shared by the provider and the caller. Each request for the store gets a future of this one
    // promise, so a single result or failure answers them all. Call this before making the page
    // state, which asks for the store as it is constructed.
    auto promise = std::make_shared<StorePromise>();
    promise->start();
    services::setPreferenceStoreProvider([promise] { return promise->future(); });
    return promise;
}

void failObtaining(StorePromise& promise)
{
    // Exception first, then finish(), as in failWrite().
    promise.setException(std::make_exception_ptr(std::runtime_error("store unavailable")));
    promise.finish();
}

} // namespace

// The tests drive the page's state object without a window: make the fixture, make the state, wait
// for isReady(), act, then wait for the effect. The QTRY macros turn the event loop, through which
// the store's answers reach the state. Each test has a fixture of its own, so nothing stored
// carries over.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void fieldStartsWithTheStoredAddress_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("text");
        // Nothing stored and stored empty text look the same in the field.
        QTest::newRow("nothing stored") << std::optional<QString>() << "";
        QTest::newRow("empty text") << std::optional<QString>("") << "";
        QTest::newRow("address") << std::optional<QString>("192.168.1.2") << "192.168.1.2";
        QTest::newRow("blanks kept") << std::optional<QString>(" 10.0.0.7 ") << " 10.0.0.7 ";
    }

    void fieldStartsWithTheStoredAddress()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, text);
        testing::AppTestFixture fixture;
        if (stored)
            fixture.preferences->values.insert("ip", *stored);
        // Holding the store back makes the time before isReady() visible; otherwise the test would
        // depend on how fast the store answers.
        auto promise = deferStore();

        SettingsPageState state;
        QSignalSpy ready(&state, &SettingsPageState::readyChanged);
        QVERIFY(!state.isReady());
        promise->addResult(fixture.preferences);
        promise->finish();
        QTRY_VERIFY(state.isReady());
        // One change for the whole read: a second signal would mean that the form was set up
        // twice.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(state.text(), text);
        QVERIFY(fixture.unhandled.isEmpty());
    }

    // A failed read must not lock the user out. The page becomes ready with an empty field, and
    // the error goes to the unhandled lines once.
    void unreadableStoreStillGivesTheForm()
    {
        testing::AppTestFixture fixture;
        auto promise = deferStore();
        SettingsPageState state;
        failObtaining(*promise);
        QTRY_VERIFY(state.isReady());
        QCOMPARE(state.text(), "");
        QCOMPARE(fixture.unhandled, QStringList{"Unhandled error: store unavailable"});
    }

    void submitStoresTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("address") << "192.168.1.2";
        // Submitting an empty field is allowed, and replaces the stored address with empty text.
        QTest::newRow("empty") << "";
        QTest::newRow("blanks around") << "  192.168.1.2 ";
    }

    void submitStoresTheTextAsTyped()
    {
        QFETCH(QString, typed);
        testing::AppTestFixture fixture;
        // An older address that differs from each typed text, so that a submit which wrote nothing
        // would show, also in the "empty" row.
        fixture.preferences->values.insert("ip", "10.0.0.1");
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.setText(typed);
        state.submit();
        QTRY_COMPARE(state.message(), "Submitted: " + typed);
        QCOMPARE(fixture.preferences->values.value("ip"), typed);
        QCOMPARE(state.text(), typed);
        QVERIFY(fixture.unhandled.isEmpty());
    }

    // What the card would open, and the host a browser address or blanks hide; "Use" puts it in
    // the field, and Submit still stores exactly the field's text.
    void hintUnderTheField_data()
    {
        // A row with "hinted" set and no suggestion is a text that the page warns about but offers
        // no replacement for.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("hinted");
        QTest::addColumn<QString>("suggestion");
        QTest::newRow("address") << "192.168.1.57" << false << "";
        QTest::newRow("host name") << "rm318.local" << false << "";
        QTest::newRow("single label") << "controller" << false << "";
        QTest::newRow("nothing typed") << "" << false << "";
        QTest::newRow("browser address") << "http://192.168.1.57/" << true << "192.168.1.57";
        QTest::newRow("https with a path")
            << "https://rm318.local/index.html#x" << true << "rm318.local";
        QTest::newRow("blanks around") << " 192.168.1.57 " << true << "192.168.1.57";
        QTest::newRow("trailing slash") << "192.168.1.57/" << true << "192.168.1.57";
        // 80 is the default port of http, so the bare host opens the same page. With 8080, in the
        // next row, dropping the port would lead elsewhere, so nothing is suggested.
        QTest::newRow("port 80") << "http://192.168.1.57:80/" << true << "192.168.1.57";
        QTest::newRow("another port") << "http://192.168.1.57:8080/" << true << "";
        QTest::newRow("another scheme") << "ftp://192.168.1.57/" << true << "";
        QTest::newRow("garbage") << "hello world" << true << "";
        QTest::newRow("markup") << "<b>x</b>" << true << "";
        // Three parts do not make a dotted IPv4 address with its four, and the missing one is not
        // guessed.
        QTest::newRow("short form") << "192.168.1" << true << "";
        // Some parsers read a leading zero as octal, where 057 is 47, so the text has no single
        // meaning to suggest.
        QTest::newRow("leading zeros") << "192.168.001.057" << true << "";
        QTest::newRow("underscore") << "http://my_host/" << true << "";
        QTest::newRow("only blanks") << "   " << true << "";
        QTest::newRow("line break") << "192.168.1.57\n" << true << "192.168.1.57";
        QTest::newRow("bidi override") << "\u202e75.1.861.291" << true << "";
    }

    void hintUnderTheField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, hinted);
        QFETCH(QString, suggestion);
        testing::AppTestFixture fixture;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.setText(typed);
        QCOMPARE(state.addressHint(),
                 hinted
                     ? "Not an IPv4 address or host name: the card would open http://" + typed + "/"
                     : QString());
        QCOMPARE(state.suggestion(), suggestion);
        // Drawn on one line, the typed text isolated.
        QVERIFY(!state.addressHintDisplay().contains('\n'));
        // Both forms of the hint have to come and go together.
        QCOMPARE(state.addressHintDisplay().isEmpty(), !hinted);
        if (suggestion.isEmpty())
            return;
        // Changes the field alone. The hint and the suggestion then clear, since the new text is a
        // usable address, and nothing is written before submit().
        state.useSuggestion();
        QCOMPARE(state.text(), suggestion);
        QCOMPARE(state.addressHint(), QString());
        QCOMPARE(state.suggestion(), QString());
        QCOMPARE(fixture.preferences->writes, 0);
        state.submit();
        QTRY_COMPARE(fixture.preferences->values.value("ip"), suggestion);
    }

    // A stored browser address is hinted as soon as the screen opens.
    void storedTextIsHinted()
    {
        testing::AppTestFixture fixture;
        fixture.preferences->values.insert("ip", "http://192.168.1.57/");
        SettingsPageState state;
        // No setText() here: the hint has to come from the text that was read from the store.
        QTRY_VERIFY(state.isReady());
        QCOMPARE(state.suggestion(), "192.168.1.57");
    }

    void messageWaitsForTheWrite()
    {
        testing::AppTestFixture fixture;
        auto store = std::make_shared<PendingWriteStore>();
        // Takes the place of the fixture's store, and has to do so before the state is made and
        // asks for one.
        services::setPreferenceStore(store);
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        QSignalSpy messages(&state, &SettingsPageState::messageChanged);
        state.setText("10.0.0.7");
        state.submit();
        // submit() first obtains the store, so the write begins a little later, not within the
        // call.
        QTRY_COMPARE(store->writes.size(), 1);
        QCOMPARE(store->values.value("ip"), "10.0.0.7");
        // The store already holds the value, but its future is pending, so the page must not claim
        // success yet.
        QCOMPARE(state.message(), "");
        store->finishWrite(0);
        QTRY_COMPARE(state.message(), "Submitted: 10.0.0.7");
        // One change, from empty to the message: no text in between while the write was pending.
        QCOMPARE(messages.size(), 1);
    }

    // The bar says why, the console line stays (the support report reads it), and the field
    // keeps the text for another press; what the store holds is unchanged.
    void failedWriteIsSaid()
    {
        testing::AppTestFixture fixture;
        fixture.preferences->values.insert("ip", "192.168.1.2");
        fixture.preferences->failWrites = true;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        state.setText("10.0.0.7");
        state.submit();
        // The bar has its own wording for a full disk, while the console line keeps the store's
        // error text.
        QTRY_COMPARE(state.message(), "The address could not be saved: the disk is full.");
        QCOMPARE(fixture.unhandled,
                 QStringList{"Unhandled error: Could not save the setting: disk full"});
        QVERIFY(state.isReady());
        QCOMPARE(state.text(), "10.0.0.7");
        QCOMPARE(fixture.preferences->values.value("ip"), "192.168.1.2");

        // The home screen reads the stored address, so it still opens the old one, not the text
        // left in the field.
        HomePageState home;
        home.openWebBrowser();
        QTRY_COMPARE(fixture.urlOpener->opened, QStringList{"http://192.168.1.2/"});
    }

    // Anything else that fails the write (the store cannot be obtained) is said in its own words.
    void unobtainableStoreIsSaidAtSubmit()
    {
        testing::AppTestFixture fixture;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        // Replaced once the page is ready, so the read succeeds and the request made by submit()
        // is the one that fails. The provider throws instead of returning a failed future, and the
        // page has to cope with that too. The return type is spelled out because a lambda that
        // only throws would be deduced as void.
        services::setPreferenceStoreProvider([]() -> QFuture<std::shared_ptr<PreferenceStore>> {
            throw std::runtime_error("store unavailable");
        });
        state.submit();
        QTRY_COMPARE(state.message(), "The address could not be saved: store unavailable.");
    }

    void eachPressShowsItsOwnMessage()
    {
        testing::AppTestFixture fixture;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        // The text is taken at the press: changing the field to "b" must not change what the first
        // submit stores or says.
        state.setText("a");
        state.submit();
        state.setText("b");
        state.submit();
        QTRY_COMPARE(fixture.preferences->writes, 2);
        // Messages queue in the order of the presses. Although both writes were made, "a" stays
        // until it is dismissed, and then "b" follows.
        QTRY_COMPARE(state.message(), "Submitted: a");
        state.dismissMessage();
        QCOMPARE(state.message(), "Submitted: b");
        state.dismissMessage();
        QCOMPARE(state.message(), "");
        // Dismissing with nothing shown has no effect.
        state.dismissMessage();
        QCOMPARE(state.message(), "");
    }

    void submittedTextReachesTheNextScreens()
    {
        testing::AppTestFixture fixture;
        {
            // The inner scope destroys the first screen before the second is made, so the text can
            // reach it only through the store.
            SettingsPageState first;
            QTRY_VERIFY(first.isReady());
            first.setText("10.0.0.7");
            first.submit();
            // The message follows the finished write, so the next screen cannot read too early.
            QTRY_COMPARE(first.message(), "Submitted: 10.0.0.7");
        }
        SettingsPageState second;
        QTRY_VERIFY(second.isReady());
        QCOMPARE(second.text(), "10.0.0.7");

        HomePageState home;
        home.openWebBrowser();
        QTRY_COMPARE(fixture.urlOpener->opened, QStringList{"http://10.0.0.7/"});
    }

    void typedButUnsubmittedTextDiesWithTheScreen()
    {
        testing::AppTestFixture fixture;
        fixture.preferences->values.insert("ip", "192.168.1.2");
        {
            SettingsPageState first;
            QTRY_VERIFY(first.isReady());
            first.setText("10.0.0.7");
        }
        SettingsPageState second;
        QTRY_VERIFY(second.isReady());
        QCOMPARE(second.text(), "192.168.1.2");
        // Neither typing nor closing the screen may write.
        QCOMPARE(fixture.preferences->writes, 0);
    }

    // A popped screen drops a late success and still reports a late failure.
    void poppedWhileReading_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("read succeeds") << false;
        QTest::newRow("read fails") << true;
    }

    void poppedWhileReading()
    {
        QFETCH(bool, fails);
        testing::AppTestFixture fixture;
        auto promise = deferStore();
        auto state = std::make_unique<SettingsPageState>();
        // The state goes while its request is still pending, before the event loop has turned. The
        // promise is answered afterwards, when there is no page left to receive it.
        state.reset();
        if (fails) {
            failObtaining(*promise);
            // The report must not depend on the page being alive, or the failure would vanish with
            // it.
            QTRY_COMPARE(fixture.unhandled, QStringList{"Unhandled error: store unavailable"});
        } else {
            promise->addResult(fixture.preferences);
            promise->finish();
            // Delivers the late result. A continuation that still used the destroyed state would
            // run here.
            QCoreApplication::processEvents();
            QVERIFY(fixture.unhandled.isEmpty());
        }
    }

    void poppedWhileWriting_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("write succeeds") << false;
        QTest::newRow("write fails") << true;
    }

    void poppedWhileWriting()
    {
        QFETCH(bool, fails);
        testing::AppTestFixture fixture;
        auto store = std::make_shared<PendingWriteStore>();
        services::setPreferenceStore(store);
        auto state = std::make_unique<SettingsPageState>();
        QTRY_VERIFY(state->isReady());
        state->setText("10.0.0.7");
        state->submit();
        // The write has to be under way before the state is destroyed; otherwise the pop would hit
        // the wait for the store instead, which poppedWhileReading() covers.
        QTRY_COMPARE(store->writes.size(), 1);
        state.reset();
        if (fails) {
            store->failWrite(0);
            // This store fails with a plain runtime_error, so the line lacks the "Could not save
            // the setting" part seen in failedWriteIsSaid().
            QTRY_COMPARE(fixture.unhandled, QStringList{"Unhandled error: disk full"});
            QCoreApplication::processEvents();
        } else {
            store->finishWrite(0);
            QCoreApplication::processEvents();
            QVERIFY(fixture.unhandled.isEmpty());
        }
        // Closing the screen does not take back a write that has begun. The store took the value
        // when setStrings() was called, so both rows find it.
        QCOMPARE(store->values.value("ip"), "10.0.0.7");
    }
    // The screen moves the focus on these: to "Cancel" when a search begins, back to "Find
    // controller" when it ends, however it ends.
    void searchStartAndEndAreSignalledOnce_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("nothing found") << false;
    }

    void searchStartAndEndAreSignalledOnce()
    {
        QFETCH(bool, cancel);
        testing::AppTestFixture fixture;
        testing::DiagnosticsCapture quiet;
        fixture.preferences->values.insert("ip", "192.168.1.23");
        fixture.preferences->values.insert("bssid", "24:0a:c4:5e:71:a2");
        // When cancelling, the checks are held so that the search is still running at
        // cancelFind(). In the other row they run through, and the search ends by itself.
        fixture.lan->holdChecks = cancel;
        SettingsPageState state;
        QTRY_VERIFY(state.isReady());
        QSignalSpy started(&state, &SettingsPageState::searchStarted);
        QSignalSpy ended(&state, &SettingsPageState::searchEnded);
        bool searchingWhenStarted = false;
        // Notes the state at the moment of the signal: searching() must already be true then, as
        // the screen acts on the signal at once.
        connect(&state, &SettingsPageState::searchStarted, this,
                [&] { searchingWhenStarted = state.searching(); });

        state.findController();
        // Checked without a wait: the signal comes within findController().
        QCOMPARE(started.size(), 1);
        QVERIFY(searchingWhenStarted);
        QCOMPARE(ended.size(), 0);
        if (cancel)
            state.cancelFind();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!state.searching());
        // Leaves time for a stray second signal, such as one from a check that ends after the
        // cancel.
        QTest::qWait(50);
        QCOMPARE(started.size(), 1);
        QCOMPARE(ended.size(), 1);
    }
};

// Needs an event loop but no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
