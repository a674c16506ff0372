// The provision command's password line, from standard input to the text it sends: the reader
// on a file of the test's bytes, then the tool's checks. Only bytes that are exactly some text
// go out, a line without an end is read only up to the bound, and nothing past the line is
// taken.
#include "password_input.h"
#include "password_reader.h"

#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

using wifi_enroll_cli::PasswordInput;

namespace {

// Standard input of this process on a file that holds `bytes`, for one read.
class StandardInputFrom
{
public:
    // Any step that fails leaves m_ready false, so the caller must check ready() before reading;
    // otherwise it could read the process's real standard input.
    explicit StandardInputFrom(const QByteArray& bytes)
    {
        if (!m_file.open() || m_file.write(bytes) != bytes.size() || !m_file.flush())
            return;
        // A second descriptor, opened by name, starts at offset 0, whereas m_file's own stands
        // behind the bytes just written. The flush above is what makes those bytes visible to it.
        m_fd = open(QFile::encodeName(m_file.fileName()).constData(), O_RDONLY);
        m_saved = dup(STDIN_FILENO);
        m_ready = m_fd >= 0 && m_saved >= 0 && dup2(m_fd, STDIN_FILENO) == STDIN_FILENO;
    }
    // The object owns two descriptors and the redirection; a copy would restore and close them a
    // second time.
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;
    ~StandardInputFrom()
    {
        // Puts the original standard input back before closing the saved duplicate. A value of -1
        // marks a descriptor that was not obtained, so a half-finished constructor is undone
        // correctly.
        if (m_saved >= 0) {
            dup2(m_saved, STDIN_FILENO);
            close(m_saved);
        }
        if (m_fd >= 0)
            close(m_fd);
    }

    bool ready() const { return m_ready; }

    // What the reader left of the input.
    QByteArray rest() const
    {
        // Reads the descriptor itself, so it starts exactly where the reader stopped. It uses the
        // input up: a second call would return nothing.
        QByteArray left;
        char buffer[65536];
        ssize_t got = 0;
        while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
            left.append(buffer, got);
        return left;
    }

private:
    QTemporaryFile m_file;
    int m_fd = -1;
    int m_saved = -1;
    bool m_ready = false;
};

} // namespace

class TestPasswordInput : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
};

void TestPasswordInput::line_data()
{
    QTest::addColumn<QByteArray>("input");
    // The UTF-8 of the password sent; absent when the line is refused.
    QTest::addColumn<std::optional<QByteArray>>("sent");
    // A piece of the refusal's sentence.
    QTest::addColumn<QString>("refusal");
    // The bytes still unread afterwards, which show how far the reader went.
    QTest::addColumn<QByteArray>("rest");
    using Sent = std::optional<QByteArray>;
    const qsizetype limit = qsizetype(native_platform::passwordLineLimit);
    const QString notUtf8 = QStringLiteral("is not valid UTF-8");
    const QString nul = QStringLiteral("holds a NUL byte");
    const QString none = QStringLiteral("no password was given");
    // The number is written out here while the inputs are sized from passwordLineLimit, so
    // changing that limit means changing this text too.
    const QString tooLong = QStringLiteral("longer than 4096 bytes");

    QTest::newRow("LF line") << QByteArray("garden-hose-2024\n") << Sent("garden-hose-2024")
                             << QString() << QByteArray();
    // The CR and LF are both dropped from the password, and reading stops right after the LF.
    QTest::newRow("CRLF line, the rest unread")
        << QByteArray("p\xC3\xA4ss-w\xC3\xB6rd\r\nnext line\n") << Sent("p\xC3\xA4ss-w\xC3\xB6rd")
        << QString() << QByteArray("next line\n");
    QTest::newRow("last line without a line break")
        << QByteArray("no-newline") << Sent("no-newline") << QString() << QByteArray();
    QTest::newRow("four-byte character")
        << QByteArray("key-\xF0\x9F\x94\x91-key\n") << Sent("key-\xF0\x9F\x94\x91-key") << QString()
        << QByteArray();
    QTest::newRow("a byte order mark goes out as given")
        << QByteArray("\xEF\xBB\xBFpassword1\n") << Sent("\xEF\xBB\xBFpassword1") << QString()
        << QByteArray();
    // Lossy decoders put U+FFFD in place of bad bytes, so finding it in the decoded text does not
    // prove that the input was invalid.
    QTest::newRow("U+FFFD as typed") << QByteArray("ok\xEF\xBF\xBDokok\n")
                                     << Sent("ok\xEF\xBF\xBDokok") << QString() << QByteArray();
    // The bound counts the password's bytes without the line break, which is still consumed here.
    QTest::newRow("a line at the bound: its length is the request's to refuse")
        << QByteArray(limit, 'k') + "\nrest" << Sent(QByteArray(limit, 'k')) << QString()
        << QByteArray("rest");

    QTest::newRow("empty input") << QByteArray() << Sent() << none << QByteArray();
    // An empty line is refused, not skipped in favour of the next one.
    QTest::newRow("empty first line")
        << QByteArray("\nKohl-4242\n") << Sent() << none << QByteArray("Kohl-4242\n");
    QTest::newRow("CR only") << QByteArray("\r\n") << Sent() << none << QByteArray();
    QTest::newRow("Latin-1") << QByteArray("Kohl-caf\xE9\n") << Sent() << notUtf8 << QByteArray();
    // C0 AF is a two-byte spelling of "/" (0x2F), which UTF-8 forbids. The literal is split
    // because \xAF would otherwise swallow the digits 4242 as part of the escape.
    QTest::newRow("overlong slash") << QByteArray("Kohl\xC0\xAF"
                                                  "4242\n")
                                    << Sent() << notUtf8 << QByteArray();
    QTest::newRow("surrogate") << QByteArray("Kohl\xED\xA0\x80"
                                             "4242\n")
                               << Sent() << notUtf8 << QByteArray();
    QTest::newRow("beyond U+10FFFF") << QByteArray("Kohl\xF4\x90\x80\x80"
                                                   "4242\n")
                                     << Sent() << notUtf8 << QByteArray();
    // E2 82 begins a three-byte character; the newline must not be taken for its last byte.
    QTest::newRow("cut at the line's end")
        << QByteArray("Kohl-4242\xE2\x82\n") << Sent() << notUtf8 << QByteArray();
    QTest::newRow("lone continuation byte")
        << QByteArray("\x80Kohl-4242\n") << Sent() << notUtf8 << QByteArray();
    // The length is given because the constructor would otherwise stop at the NUL: 4 + 1 + 5 + 1 =
    // 11 bytes.
    QTest::newRow("NUL inside") << QByteArray("Kohl\0-4242\n", 11) << Sent() << nul << QByteArray();
    QTest::newRow("UTF-16") << QByteArray("K\0o\0h\0l\0-\0"
                                          "4\0"
                                          "2\0",
                                          14)
                            << Sent() << nul << QByteArray();
    // The reader takes one byte more than the limit to tell a longer line from one that just fits:
    // of limit + 10 bytes, limit + 1 are gone and 9 remain.
    QTest::newRow("past the bound without a line break")
        << QByteArray(limit + 10, 'k') << Sent() << tooLong << QByteArray(9, 'k');
    QTest::newRow("a megabyte without a line break: only the bound is read")
        << QByteArray(1 << 20, 'k') << Sent() << tooLong << QByteArray((1 << 20) - limit - 1, 'k');
}

void TestPasswordInput::line()
{
    QFETCH(QByteArray, input);
    QFETCH(std::optional<QByteArray>, sent);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, rest);

    // Must outlive both the read and rest(). Its destructor restores standard input even when a
    // failed check leaves the slot early.
    StandardInputFrom standardInput(input);
    QVERIFY(standardInput.ready());
    const PasswordInput read =
        wifi_enroll_cli::passwordFromLine(native_platform::readPasswordLine());
    // Checked ahead of the verdict, so accepted and refused lines alike must leave the right bytes
    // behind.
    QCOMPARE(standardInput.rest(), rest);

    if (sent) {
        QVERIFY2(read.password, qPrintable(read.refusal));
        QCOMPARE(read.password->toUtf8(), *sent);
        QVERIFY(read.refusal.isEmpty());
    } else {
        QVERIFY(!read.password);
        QVERIFY2(read.refusal.contains(refusal), qPrintable(read.refusal));
        // The sentence never quotes what was read.
        QVERIFY(!read.refusal.contains(QLatin1String("Kohl")));
        // These checks work only because the refused inputs are built from "Kohl" or runs of "k".
        // A new refused row with other text would pass them even if its sentence quoted the input.
        QVERIFY(!read.refusal.contains(QLatin1String("kkk")));
    }
}

QTEST_GUILESS_MAIN(TestPasswordInput)
#include "tst_password_input.moc"
