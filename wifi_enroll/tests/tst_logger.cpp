// The library's log line format and threshold.
#include "console_text.h"
#include "logger.h"

#include <QtTest>

using namespace wifi_enroll;

// Checks the logger on two levels. The format and escaping cases call static or free functions
// with a fixed time, so their results depend on no clock, and Qt Test runs each of them once per
// row of the matching _data() method. The threshold and copy cases write through a Logger of their
// own, whose sink appends to a local list.
class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat_data();
    void lineFormat();
    void outsideTextIsEscaped_data();
    void outsideTextIsEscaped();
    void escapedPartsOfALine();
    void threshold();
    void copiesWriteUnderTheSameNameAndThreshold();
};

void TestLogger::lineFormat_data()
{
    // The level travels as a plain int and is cast back in lineFormat().
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stackTrace");
    QTest::addColumn<QString>("line");

    QTest::newRow("info")
        << int(LogLevel::Info) << QString() << QString()
        << "\033[32m[09:05:03.007] [wifi_enroll] [INFO] Provisioning started\033[0m";
    // None has a tag and colour of its own when formatted, although as a threshold it silences
    // even errors, as threshold() checks.
    QTest::newRow("none")
        << int(LogLevel::None) << QString() << QString()
        << "\033[36m[09:05:03.007] [wifi_enroll] [NONE] Provisioning started\033[0m";
    QTest::newRow("warning")
        << int(LogLevel::Warning) << QString() << QString()
        << "\033[33m[09:05:03.007] [wifi_enroll] [WARNING] Provisioning started\033[0m";
    QTest::newRow("debug")
        << int(LogLevel::Debug) << QString() << QString()
        << "\033[35m[09:05:03.007] [wifi_enroll] [DEBUG] Provisioning started\033[0m";
    QTest::newRow("verbose")
        << int(LogLevel::Verbose) << QString() << QString()
        << "\033[37m[09:05:03.007] [wifi_enroll] [VERBOSE] Provisioning started\033[0m";
    QTest::newRow("error with error")
        << int(LogLevel::Error) << "Network unreachable" << QString()
        << "\033[31m[09:05:03.007] [wifi_enroll] [ERROR] Provisioning started\033[0m\n"
           "\033[31m[exception] Network unreachable\033[0m";
    // The trace follows the reset code that closes its heading, so its own lines stay uncoloured
    // and keep their line break.
    QTest::newRow("error with error and trace")
        << int(LogLevel::Error) << "Network unreachable"
        << "#0 main\n#1 start"
        << "\033[31m[09:05:03.007] [wifi_enroll] [ERROR] Provisioning started\033[0m\n"
           "\033[31m[exception] Network unreachable\033[0m\n"
           "\033[31m[stacktrace]\033[0m\n#0 main\n#1 start";
}

void TestLogger::lineFormat()
{
    QFETCH(int, level);
    QFETCH(QString, error);
    QFETCH(QString, stackTrace);
    QFETCH(QString, line);

    // Null means absent here, and empty does not: a row with QString() passes no error or trace,
    // while one with "" would pass an empty one.
    const auto optional = [](const QString& text) {
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    };
    // The single-digit time parts show the zero padding: 9, 5, 3 and 7 must give 09:05:03.007.
    QCOMPARE(Logger::formatLine(
                 static_cast<LogLevel>(level), QTime(9, 5, 3, 7), QStringLiteral("wifi_enroll"),
                 QStringLiteral("Provisioning started"), optional(error), optional(stackTrace)),
             line);
}

void TestLogger::outsideTextIsEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain ASCII") << "Garden-WiFi 2.4"
                                 << "Garden-WiFi 2.4";
    QTest::newRow("UTF-8 and emoji kept")
        << QString::fromUtf8("Café 🌱 Ωmega") << QString::fromUtf8("Café 🌱 Ωmega");
    // The one ESC character becomes the four visible characters \x1B, and the [2J after it stays
    // as harmless text.
    QTest::newRow("terminal escape") << "a\033[2Jb"
                                     << "a\\x1B[2Jb";
    QTest::newRow("line breaks and tab") << "a\r\nb\tc"
                                         << "a\\x0D\\x0Ab\\x09c";
    // Built from a QChar because a plain C string would end at the NUL.
    QTest::newRow("NUL") << QString(QChar(0)) + "x"
                         << "\\x00x";
    // Code points below 0x100 get two hex digits, so U+0085 gives \x85 even though it takes two
    // bytes in UTF-8. The larger ones in the next rows get braces.
    QTest::newRow("DEL and C1") << QString::fromUtf8("a\x7f\u0085\u009b") << "a\\x7F\\x85\\x9B";
    QTest::newRow("line and paragraph separators")
        << QString::fromUtf8("a\u2028b\u2029") << "a\\u{2028}b\\u{2029}";
    QTest::newRow("bidi overrides and isolates")
        << QString::fromUtf8("\u202Eevil\u202A\u202C\u2066\u2069")
        << "\\u{202E}evil\\u{202A}\\u{202C}\\u{2066}\\u{2069}";
    // This mark only hints at direction, unlike the overrides and isolates above, so it passes
    // unchanged.
    QTest::newRow("left-to-right mark kept")
        << QString::fromUtf8("a\u200Eb") << QString::fromUtf8("a\u200Eb");
    // The input already reads like an escape. Doubling its backslash keeps it distinct from a real
    // ESC, which comes out with a single one.
    QTest::newRow("backslash") << "C:\\x1B"
                               << "C:\\\\x1B";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLogger::outsideTextIsEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(escapeForConsole(text), escaped);
}

// Two line breaks are in play: the one inside the message must turn into \x0A, while the one
// between the message and the exception part must survive.
void TestLogger::escapedPartsOfALine()
{
    // The message and the error are escaped; the logger's own colour codes and line break are not.
    QCOMPARE(
        Logger::formatLine(LogLevel::Error, QTime(9, 5, 3, 7), QStringLiteral("wifi_enroll"),
                           QStringLiteral("Socket error: a\nb"), QStringLiteral("x\033[31my")),
        QStringLiteral("\033[31m[09:05:03.007] [wifi_enroll] [ERROR] Socket error: a\\x0Ab\033[0m\n"
                       "\033[31m[exception] x\\x1B[31my\033[0m"));
}

void TestLogger::threshold()
{
    Logger logger(QStringLiteral("wifi_enroll"));
    QStringList lines;
    logger.setSink([&](const QString& line) { lines << line; });
    logger.error(QStringLiteral("e"));
    logger.warning(QStringLiteral("w"));
    logger.info(QStringLiteral("i"));
    logger.debug(QStringLiteral("d"));
    logger.verbose(QStringLiteral("v"));
    // Of the five calls, error, warning and info get through under the default threshold; debug
    // and verbose do not.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().contains(QStringLiteral("[INFO] i")));

    logger.setThreshold(LogLevel::None);
    logger.error(QStringLiteral("e"));
    // Still three, so the error written under None was dropped.
    QCOMPARE(lines.size(), 3);
}

void TestLogger::copiesWriteUnderTheSameNameAndThreshold()
{
    Logger logger(QStringLiteral("wifi_enroll"), LogLevel::Debug);
    QStringList lines;
    logger.setSink([&](const QString& line) { lines << line; });
    // Copied after setSink(), so the copy's lines reach the same list.
    const Logger copy = logger;
    copy.debug(QStringLiteral("from the copy"));
    copy.verbose(QStringLiteral("dropped"));
    // Debug passes the copied threshold and verbose does not, which leaves one line.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral("[wifi_enroll] [DEBUG] from the copy")));
    QCOMPARE(libraryLogger().name(), "wifi_enroll");
    QCOMPARE(libraryLogger().threshold(), LogLevel::Info);
}

// Runs without an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestLogger)
#include "tst_logger.moc"
