// How outside text is drawn: one line, visible controls, isolated inside our sentences; the
// states keep the exact text.
#include "views/display_text.h"
#include "views/step_two_page.h"

#include <QtTest>

using namespace zel;

// The rows check the two text functions together, then one tile shows which of its properties use
// the drawn form and which keep the raw name.
class TestDisplayText : public QObject
{
    Q_OBJECT

private slots:
    void drawnForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");

        QTest::newRow("plain") << "Garden-WiFi"
                               << "Garden-WiFi";
        QTest::newRow("markup and ampersand kept") << "<b>Tom&Jerry</b>"
                                                   << "<b>Tom&Jerry</b>";
        // A control below 0x20 is drawn as the character at 0x2400 plus its code: LF is 0x0A, so
        // U+240A, and ESC is 0x1B, so U+241B.
        QTest::newRow("LF") << "two\nlines" << QString::fromUtf8("two\u240Alines");
        // The pair gives two symbols; it is not merged into one line break.
        QTest::newRow("CR LF") << "a\r\nb" << QString::fromUtf8("a\u240D\u240Ab");
        QTest::newRow("ESC and BEL") << "x\033[2J\a" << QString::fromUtf8("x\u241B[2J\u2407");
        // Built from a QChar because a plain "\0" literal would end at once and give an empty
        // string.
        QTest::newRow("NUL") << QString(QChar(0)) << QString::fromUtf8("\u2400");
        QTest::newRow("DEL") << "a\x7F" << QString::fromUtf8("a\u2421");
        // All three line breaks outside ASCII share one symbol, U+2424.
        QTest::newRow("NEL and separators") << QString::fromUtf8("a\u0085b\u2028c\u2029")
                                            << QString::fromUtf8("a\u2424b\u2424c\u2424");
        QTest::newRow("right-to-left override kept")
            << QString::fromUtf8("\u202Eevil") << QString::fromUtf8("\u202Eevil");
        QTest::newRow("emoji") << QString::fromUtf8("🌱🌱") << QString::fromUtf8("🌱🌱");
    }

    void drawnForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(displayLine(text), line);
        // U+2068 and U+2069 open and close a direction isolate, so an override kept inside the
        // text cannot reorder the sentence around it.
        QCOMPARE(isolated(text), QChar(0x2068) + line + QChar(0x2069));
    }

    void rowKeepsTheExactNameAndDrawsItsLine()
    {
        AccessPointTileState tile;
        const QString name = QString::fromUtf8("\u202Eevil\nname");
        tile.setSsid(name);
        QCOMPARE(tile.ssid(), name);
        QCOMPARE(tile.title(), QString::fromUtf8("\u202Eevil\u240Aname"));
        // The title holds the raw name, line break included; the heading below holds the drawn,
        // isolated one.
        QCOMPARE(tile.passwordDialogTitle(), "Enter password for " + name);
        QCOMPARE(tile.passwordDialogHeading(),
                 QString::fromUtf8("Enter password for \u2068\u202Eevil\u240Aname\u2069"));
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_display_text.moc"
