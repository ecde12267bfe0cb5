#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

#include <optional>

class QQmlEngine;

namespace orvane {

// Draws the app's monochrome icons in any colour: `image://icon/<name>?color=%23RRGGBB`
// at the Image's sourceSize. Effects that would tint an image need OpenGL,
// and the software renderer (headless, old or GPU-less machines) has none,
// so the tint happens here, while the SVG is rasterised.
class IconProvider : public QQuickImageProvider {
public:
    // The edge of an icon when the Image asks for no size.
    static constexpr int DefaultSize = 24;
    // No icon is drawn larger than this, whatever size is asked for.
    static constexpr int MaxSize = 1024;

    IconProvider();

    // Adds the provider to the engine under the id "icon".
    static void install(QQmlEngine *engine);

    // What an image id asks for; nothing when the name is not an icon name
    // (lower-case letters, digits, underscores, an optional "-fill").
    struct Request {
        QString name;
        QColor color;
    };
    static std::optional<Request> parse(const QString &id);

    // The icon `name` as an image of `size`, in `color`; a null image when
    // there is no such icon.
    static QImage render(const QString &name, const QColor &color, QSize size);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace orvane
