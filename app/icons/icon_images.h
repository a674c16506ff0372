// The app's icons for QML: `Icons.source("settings")` is an image:// address whose provider
// serves the icon drawn at build time when one was drawn at the size asked for, read as PNG
// without asking every image plugin about it, and draws the SVG otherwise. The first screen's
// icons thus load no image plugin and look exactly as their SVGs drawn by Qt.
#pragma once

#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <qqmlintegration.h>

class QJSEngine;
class QQmlEngine;

namespace zel {

class IconImageProvider final : public QQuickImageProvider
{
public:
    IconImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

class Icons final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The provider is added to the engine that first uses the singleton: every engine that
    // shows our screens (the app's, a test's) has it.
    explicit Icons(QQmlEngine* engine);
    static Icons* create(QQmlEngine* engine, QJSEngine*);

    Q_INVOKABLE QUrl source(const QString& name) const;
};

} // namespace zel
