// The password dialog as any process of the desktop session sees it on the AT-SPI bus: the
// app's real window and Qt's own bridge, and a listener (atspi_listener.py) that hears every
// event and reads what a screen reader reads. Run through accessibility_bus.sh.
#include "fakes/app_test_fixture.h"
#include "platform/masked_accessibility.h"
#include "route/navigator.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace zel;

namespace {

constexpr QChar bullet(0x2022);
// TextInput.Normal: the text shown.
constexpr int normalEcho = 0;

// The accessibility client: its answers and every event it heard, in order.
class Listener
{
public:
    bool start()
    {
        m_process.setProgram(QStringLiteral(SYSTEM_PYTHON));
        m_process.setArguments({QStringLiteral(ATSPI_LISTENER)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start();
        return m_process.waitForStarted(5000) && answer("ready").contains(QLatin1String("ready"));
    }
    ~Listener()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Every event that the app sent before this call has been heard once it returns.
    bool sync() { return !ask("sync", "synced").isEmpty(); }
    QJsonArray tree() { return ask("tree", "tree").value(QLatin1String("tree")).toArray(); }
    bool press(const QString& name)
    {
        m_answers.clear();
        m_process.write("press " + name.toUtf8() + '\n');
        return answer("pressed").contains(QLatin1String("pressed"));
    }

    qsizetype eventCount() const { return m_events.size(); }
    QList<QJsonObject> eventsSince(qsizetype mark) const { return m_events.mid(mark); }

private:
    QJsonObject ask(const char* command, const char* key)
    {
        m_answers.clear();
        m_process.write(QByteArray(command) + '\n');
        return answer(key);
    }
    // The app answers the listener's questions meanwhile: its event loop must run.
    QJsonObject answer(const char* key)
    {
        const QLatin1String wanted(key);
        QJsonObject found;
        // A listener that never answers leaves `found` empty, which the caller reports.
        (void)QTest::qWaitFor(
            [&] {
                for (const QJsonObject& reply : std::as_const(m_answers)) {
                    if (reply.contains(wanted) || reply.contains(QLatin1String("missing"))
                        || reply.contains(QLatin1String("failed"))) {
                        found = reply;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            20000);
        return found;
    }
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            if (line.contains(QLatin1String("event")))
                m_events << line.value(QLatin1String("event")).toObject();
            else
                m_answers << line;
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_answers;
    QList<QJsonObject> m_events;
};

QQuickItem* findItem(QQuickItem* below, const QString& name, bool shownOnly = false)
{
    for (QQuickItem* child : below->childItems()) {
        if (shownOnly && !child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findItem(child, name, shownOnly))
            return found;
    }
    return nullptr;
}

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool onlyBullets(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == bullet; });
}

// The text of the password field's object:text-changed event ("insert" or "delete", offset,
// length, text). The dialog's other fields (the network's name) hold no secret.
struct TextChange
{
    QString kind;
    QString text;
};
std::optional<TextChange> textChange(const QJsonObject& event)
{
    if (event.value(QLatin1String("member")).toString() != QLatin1String("TextChanged"))
        return std::nullopt;
    const QJsonObject source = event.value(QLatin1String("source")).toObject();
    if (source.value(QLatin1String("name")).toString() != QLatin1String("Password"))
        return std::nullopt;
    const QJsonArray args = event.value(QLatin1String("args")).toArray();
    return TextChange{args.at(0).toString(), args.at(3).toString()};
}

QJsonObject nodeNamed(const QJsonArray& tree, const QString& name)
{
    for (const QJsonValue& node : tree) {
        if (node.toObject().value(QLatin1String("name")).toString() == name)
            return node.toObject();
    }
    return {};
}

// ATSPI_ROLE_PASSWORD_TEXT, while the text is hidden: the bridge names it "text" too, and
// says what it is by its number.
constexpr int passwordTextRole = 40;

// The password field: the text node named "Password".
QJsonObject passwordNode(const QJsonArray& tree)
{
    for (const QJsonValue& node : tree) {
        if (node.toObject().value(QLatin1String("name")).toString() == QLatin1String("Password")
            && node.toObject().contains(QLatin1String("text")))
            return node.toObject();
    }
    return {};
}

} // namespace

class TestAccessibilityBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == QLatin1String("1"),
                 "run this test through accessibility_bus.sh");
        QQuickStyle::setStyle(QStringLiteral("Material"));
        installMaskedAccessibility();
        QVERIFY(m_listener.start());
        m_fixture.setScanAnswer(
            QStringLiteral(R"([{"SSID":"strong","SignalQuality":"80",)"
                           R"("SecurityEnabled":"Yes","AuthAlgorithm":"RSNA-PSK"}])"));
        m_fixture.savedPasswords->set("strong", m_saved);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->load(QUrl(QStringLiteral("qrc:/ZelIrrigation/Main.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        m_window->requestActivate();

        // To the network list as a screen reader goes: its "Press" on the floating buttons.
        QVERIFY(m_listener.press(QStringLiteral("Configure")));
        QTRY_VERIFY(findItem(m_window->contentItem(), QStringLiteral("nextButton")));
        QVERIFY(m_listener.press(QStringLiteral("Next")));
        QTRY_VERIFY(findItem(m_window->contentItem(), QStringLiteral("networkRow0")));
    }

    // Typing, "Use this PC's saved password" and a Backspace: the field's text-changed events
    // carry one bullet per character, and nothing on the bus holds either password.
    void hiddenTextNeverLeaves()
    {
        openDialog();
        const qsizetype mark = m_listener.eventCount();
        type(m_typed);
        QTRY_COMPARE(field()->property("text").toString(), m_typed);
        QTRY_VERIFY(
            findItem(m_window->contentItem(), QStringLiteral("savedPasswordButton"))->isVisible());
        click(QStringLiteral("savedPasswordButton"));
        QTRY_COMPARE(field()->property("text").toString(), m_saved);
        field()->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QTRY_COMPARE(field()->property("text").toString(), m_saved.chopped(1));
        QVERIFY(m_listener.sync());

        const QList<QJsonObject> events = m_listener.eventsSince(mark);
        QStringList changes;
        for (const QJsonObject& event : events) {
            QVERIFY2(!text(event).contains(m_typed) && !text(event).contains(m_saved),
                     qPrintable(text(event)));
            if (const auto change = textChange(event)) {
                QVERIFY2(onlyBullets(change->text), qPrintable(text(event)));
                changes << change->kind + QLatin1Char(' ') + QString::number(change->text.size());
            }
            // What the listener read of the field right after each of its events.
            const QJsonObject source = event.value(QLatin1String("source")).toObject();
            if (source.value(QLatin1String("name")).toString() == QLatin1String("Password"))
                QVERIFY2(onlyBullets(source.value(QLatin1String("text")).toString()),
                         qPrintable(text(event)));
        }
        // The events were there, masked: the typed text taken away and the saved one put in.
        // (Qt 6.4 says only that the cursor moved when a key types or deletes.)
        QVERIFY2(changes.contains(QStringLiteral("delete %1").arg(m_typed.size())),
                 qPrintable(changes.join(QLatin1String(", "))));
        QVERIFY2(changes.contains(QStringLiteral("insert %1").arg(m_saved.size())),
                 qPrintable(changes.join(QLatin1String(", "))));

        const QJsonArray tree = m_listener.tree();
        for (const QJsonValue& node : tree)
            QVERIFY2(!text(node.toObject()).contains(m_saved.chopped(1)),
                     qPrintable(text(node.toObject())));
        const QJsonObject password = passwordNode(tree);
        QCOMPARE(password.value(QLatin1String("roleId")).toInt(), passwordTextRole);
        QCOMPARE(password.value(QLatin1String("text")).toString(),
                 QString(m_saved.size() - 1, bullet));
    }

    // The show/hide button is found by its name and pressed as a screen reader presses it;
    // what the user chose to show is readable, and hidden again it is not.
    void shownTextIsReadable()
    {
        const QString current = m_saved.chopped(1);
        QJsonObject button = nodeNamed(m_listener.tree(), QStringLiteral("Show password"));
        QCOMPARE(button.value(QLatin1String("role")).toString(), QStringLiteral("push button"));
        QVERIFY(!button.value(QLatin1String("actions")).toArray().isEmpty());

        QVERIFY(m_listener.press(QStringLiteral("Show password")));
        QTRY_COMPARE(field()->property("echoMode").toInt(), normalEcho);
        QJsonArray tree = m_listener.tree();
        QCOMPARE(passwordNode(tree).value(QLatin1String("text")).toString(), current);
        QVERIFY(!nodeNamed(tree, QStringLiteral("Hide password")).isEmpty());

        QVERIFY(m_listener.press(QStringLiteral("Hide password")));
        QTRY_VERIFY(field()->property("echoMode").toInt() != normalEcho);
        // Hidden again: the saved password, filled over the shown text, is masked again.
        const qsizetype mark = m_listener.eventCount();
        QVERIFY(m_listener.press(QStringLiteral("Use this PC's saved password")));
        QTRY_COMPARE(field()->property("text").toString(), m_saved);
        QVERIFY(m_listener.sync());
        QStringList changes;
        for (const QJsonObject& event : m_listener.eventsSince(mark)) {
            QVERIFY2(!text(event).contains(current) && !text(event).contains(m_saved),
                     qPrintable(text(event)));
            if (const auto change = textChange(event)) {
                changes << change->kind;
                QVERIFY2(onlyBullets(change->text), qPrintable(text(event)));
            }
        }
        QCOMPARE(changes, QStringList({QStringLiteral("delete"), QStringLiteral("insert")}));
        tree = m_listener.tree();
        QCOMPARE(passwordNode(tree).value(QLatin1String("text")).toString(),
                 QString(m_saved.size(), bullet));
        QVERIFY(!nodeNamed(tree, QStringLiteral("Show password")).isEmpty());
    }

    // "Back" keeps the password with the row; the dialog opened again fills its new field with
    // it, hidden, and says nothing of it on the bus.
    void reopenedDialogKeepsItHidden()
    {
        const QString held = field()->property("text").toString();
        click(QStringLiteral("backButton"));
        QTRY_VERIFY(!findItem(m_window->contentItem(), QStringLiteral("passwordField")));
        const qsizetype mark = m_listener.eventCount();
        openDialog();
        QCOMPARE(field()->property("text").toString(), held);
        type(QStringLiteral("Q"));
        QTRY_COMPARE(field()->property("text").toString(), held + QLatin1Char('Q'));
        QVERIFY(m_listener.sync());
        for (const QJsonObject& event : m_listener.eventsSince(mark)) {
            QVERIFY2(!text(event).contains(held), qPrintable(text(event)));
            if (const auto change = textChange(event))
                QVERIFY2(onlyBullets(change->text), qPrintable(text(event)));
        }
        QCOMPARE(passwordNode(m_listener.tree()).value(QLatin1String("text")).toString(),
                 QString(held.size() + 1, bullet));
    }

    // The window's textures go with a later turn of the event loop.
    void cleanupTestCase()
    {
        m_engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    // Some buttons are clicked with the mouse, as most users press them: the one in sight,
    // a dialog's (in the overlay, the window's last layer) before the screen's own of that name;
    // the screens below the current one keep theirs, hidden.
    void click(const QString& name)
    {
        QQuickItem* button = nullptr;
        const QList<QQuickItem*> layers = m_window->contentItem()->childItems();
        for (auto layer = layers.crbegin(); layer != layers.crend() && !button; ++layer) {
            if ((*layer)->isVisible())
                button = (*layer)->objectName() == name ? *layer : findItem(*layer, name, true);
        }
        QVERIFY(button);
        const QPointF centre =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    QQuickItem* field() const
    {
        return findItem(m_window->contentItem(), QStringLiteral("passwordField"));
    }
    // The row pressed as a screen reader presses it.
    void openDialog()
    {
        QVERIFY(findItem(m_window->contentItem(), QStringLiteral("networkRow0")));
        QVERIFY(m_listener.press(QStringLiteral("strong")));
        QTRY_VERIFY(field() && field()->hasActiveFocus());
    }

    const QString m_typed = QStringLiteral("Tq7-typed-pw");
    const QString m_saved = QStringLiteral("Sv8-saved-key");
    testing::AppTestFixture m_fixture;
    Listener m_listener;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

QTEST_MAIN(TestAccessibilityBus)
#include "tst_accessibility_bus.moc"
