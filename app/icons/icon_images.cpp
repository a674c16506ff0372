// Icons for QML, drawn at build time where that was done.
#include "icon_images.h"

#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QRegularExpression>

namespace zel {

namespace {

// Serves icons to QML from the app's resources. Icons adds the provider to the engine under
// providerName and source() builds addresses with that same name, so the two must stay equal. The
// engine passes what follows the name to requestImage, which checks it before using it in a
// resource path.
const QString providerName = QStringLiteral("zelicons");

bool isIconName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]+$"));
    return pattern.match(name).hasMatch();
}

} // namespace

IconImageProvider::IconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image)
{}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    if (!isIconName(id))
        return {};
    const QString base = QStringLiteral(":/ZelIrrigation/icons/") + id;
    QImage image;
    // "settings" at 24 by 24 looks for settings-24.png; without a valid size the name ends in -0,
    // and the check below goes straight to the SVG.
    const QString drawn =
        base + QStringLiteral("-%1.png").arg(requestedSize.isValid() ? requestedSize.width() : 0);
    if (requestedSize.isValid() && requestedSize.width() == requestedSize.height()
        && QFile::exists(drawn)) {
        // Told it is a PNG and not to guess, the reader loads no image plugin.
        QImageReader reader(drawn, "png");
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    } else {
        QImageReader reader(base + QStringLiteral(".svg"));
        if (requestedSize.isValid())
            reader.setScaledSize(requestedSize);
        image = reader.read();
    }
    if (size)
        *size = image.size();
    return image;
}

Icons::Icons(QQmlEngine* engine)
{
    // The engine takes ownership of the provider; the check keeps a second Icons on the same
    // engine from adding another.
    if (engine && !engine->imageProvider(providerName))
        engine->addImageProvider(providerName, new IconImageProvider);
}

Icons* Icons::create(QQmlEngine* engine, QJSEngine*)
{
    return new Icons(engine);
}

QUrl Icons::source(const QString& name) const
{
    return QUrl(QStringLiteral("image://") + providerName + QStringLiteral("/") + name);
}

} // namespace zel
