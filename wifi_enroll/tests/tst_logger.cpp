// The library's log line format and threshold.
#include "logger.h"

#include <QtTest>

using namespace wifi_enroll;

class TstLogger : public QObject {
    Q_OBJECT
private slots:
    void lineFormat_data();
    void lineFormat();
    void threshold();
    void copiesWriteUnderTheSameNameAndThreshold();
};

void TstLogger::lineFormat_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stackTrace");
    QTest::addColumn<QString>("line");

    QTest::newRow("info") << int(LogLevel::Info) << QString() << QString()
                          << "\033[32m[09:05:03.007] [wifi_enroll] [INFO] Provisioning started\033[0m";
    QTest::newRow("none") << int(LogLevel::None) << QString() << QString()
                          << "\033[36m[09:05:03.007] [wifi_enroll] [NONE] Provisioning started\033[0m";
    QTest::newRow("warning") << int(LogLevel::Warning) << QString() << QString()
                             << "\033[33m[09:05:03.007] [wifi_enroll] [WARNING] Provisioning started\033[0m";
    QTest::newRow("debug") << int(LogLevel::Debug) << QString() << QString()
                           << "\033[35m[09:05:03.007] [wifi_enroll] [DEBUG] Provisioning started\033[0m";
    QTest::newRow("verbose") << int(LogLevel::Verbose) << QString() << QString()
                             << "\033[37m[09:05:03.007] [wifi_enroll] [VERBOSE] Provisioning started\033[0m";
    QTest::newRow("error with error") << int(LogLevel::Error) << "Network unreachable" << QString()
                                      << "\033[31m[09:05:03.007] [wifi_enroll] [ERROR] Provisioning started\033[0m\n"
                                         "\033[31m[exception] Network unreachable\033[0m";
    QTest::newRow("error with error and trace")
        << int(LogLevel::Error) << "Network unreachable" << "#0 main\n#1 start"
        << "\033[31m[09:05:03.007] [wifi_enroll] [ERROR] Provisioning started\033[0m\n"
           "\033[31m[exception] Network unreachable\033[0m\n"
           "\033[31m[stacktrace]\033[0m\n#0 main\n#1 start";
}

void TstLogger::lineFormat()
{
    QFETCH(int, level);
    QFETCH(QString, error);
    QFETCH(QString, stackTrace);
    QFETCH(QString, line);

    const auto optional = [](const QString& text) {
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    };
    QCOMPARE(Logger::formatLine(static_cast<LogLevel>(level), QTime(9, 5, 3, 7),
                                QStringLiteral("wifi_enroll"), QStringLiteral("Provisioning started"),
                                optional(error), optional(stackTrace)),
             line);
}

void TstLogger::threshold()
{
    Logger logger(QStringLiteral("wifi_enroll"));
    QStringList lines;
    logger.setSink([&](const QString& line) { lines << line; });
    logger.error(QStringLiteral("e"));
    logger.warning(QStringLiteral("w"));
    logger.info(QStringLiteral("i"));
    logger.debug(QStringLiteral("d"));
    logger.verbose(QStringLiteral("v"));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().contains(QStringLiteral("[INFO] i")));

    logger.setThreshold(LogLevel::None);
    logger.error(QStringLiteral("e"));
    QCOMPARE(lines.size(), 3);
}

void TstLogger::copiesWriteUnderTheSameNameAndThreshold()
{
    Logger logger(QStringLiteral("wifi_enroll"), LogLevel::Debug);
    QStringList lines;
    logger.setSink([&](const QString& line) { lines << line; });
    const Logger copy = logger;
    copy.debug(QStringLiteral("from the copy"));
    copy.verbose(QStringLiteral("dropped"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral("[wifi_enroll] [DEBUG] from the copy")));
    QCOMPARE(libraryLogger().name(), "wifi_enroll");
    QCOMPARE(libraryLogger().threshold(), LogLevel::Info);
}

QTEST_APPLESS_MAIN(TstLogger)
#include "tst_logger.moc"
