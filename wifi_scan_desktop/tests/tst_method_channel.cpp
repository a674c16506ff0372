// The method channel and the scanner instance behind "get_available_networks": what the
// native side's answers become, and that the native code never runs on the caller's thread.
#include <atomic>
#include <stdexcept>

#include <QSemaphore>
#include <QtTest>

#include "method_channel.h"
#include "scan_exceptions.h"
#include "wifi_scan_desktop_channel.h"

using namespace wifi_scan_desktop;

// Drives the method channel with handlers that answer, throw or block, and checks what arrives in
// the future that the caller holds. Each test registers a handler under a channel name, invokes
// the method, waits with waitFor() and then compares the result or the text from failureOf(). The
// later tests go through ChannelWifiScanDesktop, which adds the rule that an answer must be a text
// or no value. Handlers are registered statically per channel name, so cleanup() has to remove
// them between tests. The metatype lets an optional text travel in a test data column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString testChannel = QStringLiteral("test_channel");

template <typename T>
bool waitFor(const QFuture<T>& future)
{
    // Spins the event loop while polling, for at most five seconds, so a call that never completes
    // fails the test instead of hanging it.
    return QTest::qWaitFor([&] { return future.isFinished(); }, 5000);
}

// The class and printed form of the failure that a finished future carries.
template <typename T>
QString failureOf(const QFuture<T>& future)
{
    // The order of the handlers matters: MissingScannerException is also a ChannelException and
    // would be caught as one if it came later. It gets a prefix because its own printed form names
    // only the base class.
    try {
        // result() rethrows the stored failure. On an unfinished future it would block, so the
        // tests call waitFor() first.
        future.result();
    } catch (const MissingScannerException& error) {
        return QStringLiteral("MissingScannerException: ") + QString::fromUtf8(error.what());
    } catch (const TypeError& error) {
        return QString::fromUtf8(error.what());
    } catch (const ChannelException& error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    // An empty text means the future carried no failure, which is what rows with an empty failure
    // column compare with.
    return {};
}

} // namespace

class TestMethodChannel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row. The handlers capture locals
    // of the test by reference, so none may stay registered once that test has returned. An empty
    // handler takes the registration away.
    void cleanup()
    {
        MethodChannel::setMethodCallHandler(testChannel, {});
        MethodChannel::setMethodCallHandler(QString::fromLatin1(scanChannelName), {});
    }

    void handlerGetsTheCallAndAnswers();
    void nativeFailures_data();
    void nativeFailures();
    void noHandlerIsAnError();
    void handlerRunsWithoutBlockingTheCaller();
    void droppedFutureLetsTheWorkerFinish();
    void scanAnswers_data();
    void scanAnswers();
    void scanCallsTheAgreedChannelAndMethod();
};

void TestMethodChannel::handlerGetsTheCallAndAnswers()
{
    // Written by the handler on a worker thread and read here only after the future has finished.
    QString seenMethod;
    QVariantList seenArguments;
    MethodChannel::setMethodCallHandler(testChannel,
                                        [&](const QString& method, const QVariantList& arguments) {
                                            seenMethod = method;
                                            seenArguments = arguments;
                                            return QVariant(QStringLiteral("answer"));
                                        });
    const auto future =
        MethodChannel(testChannel).invokeMethod(QStringLiteral("doIt"), {1, u"two"_qs});
    QVERIFY(waitFor(future));
    QCOMPARE(future.result(), QVariant(QStringLiteral("answer")));
    QCOMPARE(seenMethod, QStringLiteral("doIt"));
    QCOMPARE(seenArguments, (QVariantList{1, u"two"_qs}));
}

void TestMethodChannel::nativeFailures_data()
{
    // Picks what the handler throws: 0 a standard exception, 1 a ChannelException, any other value
    // something that is no exception class.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("failure");

    QTest::newRow("standard error") << 0 << "ChannelException(error): adapter gone";
    // The code "denied" has to survive; wrapping this like the standard error would print "error"
    // instead.
    QTest::newRow("channel error kept as it is") << 1 << "ChannelException(denied): no access";
    QTest::newRow("anything else") << 2 << "ChannelException(error): The native code failed";
}

void TestMethodChannel::nativeFailures()
{
    QFETCH(int, kind);
    QFETCH(QString, failure);

    MethodChannel::setMethodCallHandler(
        testChannel, [kind](const QString&, const QVariantList&) -> QVariant {
            if (kind == 0)
                throw std::runtime_error("adapter gone");
            if (kind == 1)
                throw ChannelException(QStringLiteral("denied"), QStringLiteral("no access"));
            // An int has no what(), so the channel can only report a fixed text for it.
            throw 42;
        });
    const auto future = MethodChannel(testChannel).invokeMethod(QStringLiteral("doIt"));
    QVERIFY(waitFor(future));
    QCOMPARE(failureOf(future), failure);
}

void TestMethodChannel::noHandlerIsAnError()
{
    // No test registers this name, so the lookup finds no handler. The failure still arrives
    // through the future rather than as an exception from invokeMethod().
    const auto future =
        MethodChannel(QStringLiteral("nobody_here")).invokeMethod(QStringLiteral("doIt"));
    QVERIFY(waitFor(future));
    QCOMPARE(failureOf(future),
             QStringLiteral("MissingScannerException: ChannelException(missing_scanner): No native "
                            "scanner answers method doIt on channel nobody_here"));
}

void TestMethodChannel::handlerRunsWithoutBlockingTheCaller()
{
    QSemaphore callerReturned;
    QThread* const callerThread = QThread::currentThread();
    // Starts as true so that the final check fails if the handler never ran.
    std::atomic<bool> ranOnCallerThread = true;
    MethodChannel::setMethodCallHandler(
        testChannel, [&](const QString&, const QVariantList&) -> QVariant {
            ranOnCallerThread = QThread::currentThread() == callerThread;
            // A caller that waited for the handler would never release the semaphore; the bound
            // turns that into a failed call rather than a hang.
            if (!callerReturned.tryAcquire(1, 10000))
                throw std::runtime_error("the caller was blocked");
            return QStringLiteral("[]");
        });
    const auto future = MethodChannel(testChannel).invokeMethod(QStringLiteral("doIt"));
    // Reached only once invokeMethod() has returned. Had it waited for the handler, tryAcquire()
    // would give up after ten seconds and the failure text compared below would be
    // "ChannelException(error): the caller was blocked" instead of empty.
    callerReturned.release();
    QVERIFY(waitFor(future));
    QCOMPARE(failureOf(future), QString());
    QVERIFY(!ranOnCallerThread);
}

void TestMethodChannel::droppedFutureLetsTheWorkerFinish()
{
    // Starts with nothing to acquire, so the handler stays blocked until the test releases it.
    QSemaphore release;
    std::atomic<bool> answered = false;
    MethodChannel::setMethodCallHandler(testChannel,
                                        [&](const QString&, const QVariantList&) -> QVariant {
                                            release.acquire();
                                            answered = true;
                                            return QStringLiteral("late");
                                        });
    // The returned future is a temporary and is gone at the end of this statement, while the
    // handler cannot get past acquire() yet. The handler therefore always answers after its future
    // was dropped.
    MethodChannel(testChannel).invokeMethod(QStringLiteral("doIt"));
    release.release();
    // With no future left to wait on, the atomic flag is polled until the handler has set it.
    QTRY_VERIFY(answered);
}

void TestMethodChannel::scanAnswers_data()
{
    QTest::addColumn<QVariant>("nativeAnswer");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("failure");

    // The outer spaces show that the text is neither trimmed nor parsed on its way through.
    QTest::newRow("text, unchanged")
        << QVariant(QStringLiteral(" [ {\"SSID\": \"x\"} ] "))
        << std::optional<QString>(u" [ {\"SSID\": \"x\"} ] "_qs) << QString();
    // A variant holding an empty text is still a text and comes back as a present value, unlike
    // the invalid variant of the next row, which becomes an empty optional.
    QTest::newRow("empty text") << QVariant(QString()) << std::optional<QString>(QString())
                                << QString();
    QTest::newRow("no value") << QVariant() << std::optional<QString>() << QString();
    // QVariant could convert a number or a byte array to a text; these rows require the type
    // itself to be checked, with its name in the message.
    QTest::newRow("number") << QVariant(5) << std::optional<QString>()
                            << "TypeError: The scanner answered with int, expected a text";
    QTest::newRow("list") << QVariant(QVariantList{u"[]"_qs}) << std::optional<QString>()
                          << "TypeError: The scanner answered with QVariantList, expected a text";
    QTest::newRow("bytes") << QVariant(QByteArray("[]")) << std::optional<QString>()
                           << "TypeError: The scanner answered with QByteArray, expected a text";
}

void TestMethodChannel::scanAnswers()
{
    QFETCH(QVariant, nativeAnswer);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, failure);

    MethodChannel::setMethodCallHandler(
        QString::fromLatin1(scanChannelName),
        [nativeAnswer](const QString&, const QVariantList&) { return nativeAnswer; });
    const auto future = ChannelWifiScanDesktop().getAvailableNetworks();
    QVERIFY(waitFor(future));
    QCOMPARE(failureOf(future), failure);
    // result() would rethrow in the failing rows, so the answer is compared only where none is
    // expected.
    if (failure.isEmpty())
        QCOMPARE(future.result(), answer);
}

void TestMethodChannel::scanCallsTheAgreedChannelAndMethod()
{
    QString seenMethod;
    // Tells a handler that was never called (-1) from one called without arguments (0).
    qsizetype argumentCount = -1;
    // The channel name is spelled out instead of taken from scanChannelName, so that changing the
    // constant makes this test fail.
    MethodChannel::setMethodCallHandler(u"get_available_networks"_qs,
                                        [&](const QString& method, const QVariantList& arguments) {
                                            seenMethod = method;
                                            argumentCount = arguments.size();
                                            return QVariant(u"[]"_qs);
                                        });
    const auto future = ChannelWifiScanDesktop().getAvailableNetworks();
    QVERIFY(waitFor(future));
    QCOMPARE(seenMethod, QStringLiteral("getAvailableNetworks"));
    QCOMPARE(argumentCount, 0);

    // Removing the handler must bring back the missing scanner failure, which shows that an empty
    // function is not kept and called.
    MethodChannel::setMethodCallHandler(u"get_available_networks"_qs, {});
    const auto unanswered = ChannelWifiScanDesktop().getAvailableNetworks();
    QVERIFY(waitFor(unanswered));
    QVERIFY(failureOf(unanswered).startsWith(u"MissingScannerException"));
}

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
