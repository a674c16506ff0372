// The provisioner's single-subscriber response stream.
#include "exceptions.h"
#include "response_stream.h"

#include <QtTest>

using namespace wifi_enroll;

namespace {

// The argument becomes the last BSSID byte, so device(2) reads back as "01:02:03:04:05:02" and
// each event in a list can be told from the others.
ProvisioningResponse device(std::uint8_t last)
{
    return ProvisioningResponse({1, 2, 3, 4, 5, last});
}

// Responses, errors and the end go into one list, so a single comparison also checks their order.
// The callbacks capture this, so a recorder must not move or die while events can still reach it.
struct Recorder
{
    QStringList events;
    void attach(ResponseStream& stream, bool withErrorHandler)
    {
        // Left empty, the handler stands for a listener without error handling.
        ResponseStream::ErrorHandler onError;
        if (withErrorHandler)
            onError = [this](const std::exception& e) {
                events << QStringLiteral("error ") + e.what();
            };
        stream.listen([this](const ProvisioningResponse& r) { events << r.bssidText(); }, onError,
                      [this] { events << QStringLiteral("done"); });
    }
};

} // namespace

class TestResponseStream : public QObject
{
    Q_OBJECT
private slots:
    // A test's handler refers to a list local to that test, so it must be replaced before the next
    // test runs.
    void cleanup() { setUnhandledErrorHandler({}); }
    void heldUntilListenedThenDeliveredInOrderLater();
    void errorWithoutHandlerEndsSubscription();
    void errorWithHandlerAndNoCancel();
    void closeEndsAfterPendingEvents();
    void secondListenerRefused();
    void listenerMayDestroyTheStream();
};

void TestResponseStream::heldUntilListenedThenDeliveredInOrderLater()
{
    ResponseStream stream;
    stream.add(device(1));
    stream.add(device(2));
    Recorder recorder;
    recorder.attach(stream, true);
    // This one is added with a listener present but must still queue behind the two that were
    // held.
    stream.add(device(3));
    QVERIFY(recorder.events.isEmpty()); // never in the caller's turn
    QTRY_COMPARE(recorder.events,
                 (QStringList{"01:02:03:04:05:01", "01:02:03:04:05:02", "01:02:03:04:05:03"}));
}

void TestResponseStream::errorWithoutHandlerEndsSubscription()
{
    QStringList unhandled;
    setUnhandledErrorHandler([&](const std::exception& e) { unhandled << e.what(); });
    ResponseStream stream;
    Recorder recorder;
    recorder.attach(stream, false);
    stream.add(device(1));
    stream.addError(
        std::make_exception_ptr(ProvisioningException(QStringLiteral("Socket error: boom"))));
    stream.add(device(2));
    // Had the subscription survived the error, the recorder would also hold the address ending in
    // 02 and "done".
    stream.close();
    QTRY_COMPARE(unhandled, QStringList{"Socket error: boom"});
    // Cancel-on-error: nothing after the error, not even the end.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(recorder.events, QStringList{"01:02:03:04:05:01"});
}

void TestResponseStream::errorWithHandlerAndNoCancel()
{
    ResponseStream stream;
    QStringList events;
    // The final false keeps the subscription alive after an error, so the response added next must
    // still arrive.
    stream.listen([&](const ProvisioningResponse& r) { events << r.bssidText(); },
                  [&](const std::exception& e) { events << e.what(); }, {}, false);
    stream.addError(std::make_exception_ptr(ProvisioningException(QStringLiteral("first"))));
    stream.add(device(9));
    QTRY_COMPARE(events, (QStringList{"first", "01:02:03:04:05:09"}));
}

void TestResponseStream::closeEndsAfterPendingEvents()
{
    ResponseStream stream;
    Recorder recorder;
    recorder.attach(stream, true);
    stream.add(device(1));
    stream.close();
    // Closing again is allowed and must not produce a second "done".
    stream.close();
    QVERIFY(stream.isClosed());
    // Adding after close throws in the caller at once, while the response queued before it is
    // still delivered.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, stream.add(device(2)));
    QTRY_COMPARE(recorder.events, (QStringList{"01:02:03:04:05:01", "done"}));
}

void TestResponseStream::secondListenerRefused()
{
    ResponseStream stream;
    Subscription subscription = stream.listen([](const ProvisioningResponse&) {});
    QVERIFY(subscription.isActive());
    QVERIFY_THROWS_EXCEPTION(std::logic_error, stream.listen([](const ProvisioningResponse&) {}));
    subscription.cancel();
    QVERIFY(!subscription.isActive());
}

void TestResponseStream::listenerMayDestroyTheStream()
{
    auto stream = std::make_unique<ResponseStream>();
    QString seen;
    auto marker = std::make_shared<QString>(QStringLiteral("still here"));
    // The closure owns a copy of marker. Reading it after the reset needs the running callback,
    // and the response passed to it, to outlive the stream.
    stream->listen([&stream, &seen, marker](const ProvisioningResponse& r) {
        stream.reset();
        seen = *marker + QLatin1Char(' ') + r.bssidText();
    });
    stream->add(device(1));
    // Still queued when the first delivery destroys the stream; delivering it would overwrite seen
    // with the address ending in 02.
    stream->add(device(2));
    QTRY_VERIFY(!stream);
    QCOMPARE(seen, "still here 01:02:03:04:05:01");
}

QTEST_GUILESS_MAIN(TestResponseStream)
#include "tst_response_stream.moc"
