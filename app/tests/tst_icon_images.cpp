// The icons drawn at build time: each is what Qt's SVG reader draws from its SVG at that size, and
// the provider serves it, or draws the SVG itself at a size nobody drew.
#include "icons/icon_images.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QQmlEngine>
#include <QTest>

namespace {

// The scaled size is set before read(), so the reader rasterises the drawing at the target size;
// scaling a finished image afterwards could give other pixels. An SVG that cannot be read yields a
// null image, which the conversion passes on as null, so the caller has to check for it.
QImage drawnBySvgReader(const QString& svg, int size)
{
    QImageReader reader(svg);
    reader.setScaledSize(QSize(size, size));
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// QImage's comparison counts images of different formats as unequal even when they look the same,
// so both sides are brought to one format first.
QImage premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestIconImages : public QObject
{
    Q_OBJECT

private slots:
    void drawnIconsAreTheSvgsPixels_data()
    {
        QTest::addColumn<QString>("png");
        QTest::addColumn<QString>("svg");
        QTest::addColumn<int>("size");
        // 24, 36 and 48 are one 24-pixel icon at 1x, 1.5x and 2x, the scales the provider's rows
        // below ask for. A size added here needs a PNG in the resources whose name carries it.
        for (const int size : {24, 36, 48})
            QTest::addRow("settings %d", size)
                << QStringLiteral("settings-%1.png").arg(size) << "settings.svg" << size;
        for (const int size : {16, 24, 32, 48, 64, 128})
            QTest::addRow("window %d", size)
                << QStringLiteral("zel-irrigation-control-%1.png").arg(size)
                << "zel-irrigation-control.svg" << size;
    }

    void drawnIconsAreTheSvgsPixels()
    {
        QFETCH(QString, png);
        QFETCH(QString, svg);
        QFETCH(int, size);
        const QImage drawn(QStringLiteral(":/ZelIrrigation/icons/") + png, "png");
        QCOMPARE(drawn.size(), QSize(size, size));
        const QImage expected =
            drawnBySvgReader(QStringLiteral(":/ZelIrrigation/icons/") + svg, size);
        // Stops on an SVG that could not be read, which would otherwise show up only as a pixel
        // difference.
        QVERIFY(!expected.isNull());
        // Not a blank image that happens to match another blank one.
        QVERIFY(expected != QImage(expected.size(), expected.format()));
        QCOMPARE(premultiplied(drawn), expected);
    }

    void providerServesTheDrawnIconOrDrawsTheSvg_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("drawn at 1x") << QSize(24, 24);
        QTest::newRow("drawn at 1.5x") << QSize(36, 36);
        QTest::newRow("drawn at 2x") << QSize(48, 48);
        // 30 (24 x 1.25) is not among the settings sizes listed above, and 24 x 48 matches one
        // only in its width, so a lookup by width alone would return a square image.
        QTest::newRow("not drawn: 1.25x") << QSize(30, 30);
        QTest::newRow("not drawn: not square") << QSize(24, 48);
    }

    // The expected image comes from the SVG for each row, so the test holds whichever road the
    // provider takes: a stored PNG must equal a fresh drawing, and the size reported back must be
    // the one requested.
    void providerServesTheDrawnIconOrDrawsTheSvg()
    {
        QFETCH(QSize, requested);
        zel::IconImageProvider provider;
        QSize size;
        const QImage image = provider.requestImage(QStringLiteral("settings"), &size, requested);
        QCOMPARE(size, requested);
        QImageReader reader(QStringLiteral(":/ZelIrrigation/icons/settings.svg"));
        reader.setScaledSize(requested);
        QCOMPARE(premultiplied(image), premultiplied(reader.read()));
    }

    void providerRefusesOtherNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("unknown") << QStringLiteral("nothing");
        QTest::newRow("a path") << QStringLiteral("../Main");
        QTest::newRow("another folder") << QStringLiteral("/etc/passwd");
        QTest::newRow("empty") << QString();
    }

    void providerRefusesOtherNames()
    {
        QFETCH(QString, id);
        zel::IconImageProvider provider;
        QSize size(-5, -5);
        QVERIFY(provider.requestImage(id, &size, QSize(24, 24)).isNull());
        QVERIFY(size.isEmpty());
    }

    // Any engine that shows our screens gets the provider the first time it asks for an icon.
    void singletonAddsTheProviderToItsEngine()
    {
        QQmlEngine engine;
        QVERIFY(!engine.imageProvider(QStringLiteral("zelicons")));
        // create() is called directly here, so the test owns the object; declared after the
        // engine, it is destroyed before it.
        std::unique_ptr<zel::Icons> icons(zel::Icons::create(&engine, nullptr));
        QVERIFY(engine.imageProvider(QStringLiteral("zelicons")));
        QCOMPARE(icons->source(QStringLiteral("settings")), QUrl("image://zelicons/settings"));
    }
};

QTEST_MAIN(TestIconImages)
#include "tst_icon_images.moc"
