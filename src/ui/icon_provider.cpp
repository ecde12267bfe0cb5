#include "icon_provider.h"

#include <QFile>
#include <QPainter>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QUrl>
#include <QUrlQuery>

namespace orvane {

namespace {

// The icons are our own resources, a few hundred bytes each; anything much
// larger is not one of them.
constexpr qint64 MaxSvgBytes = 64 * 1024;

QSize boundedSize(const QSize &requested)
{
    const auto edge = [](int v) { return v <= 0 ? IconProvider::DefaultSize : std::min(v, IconProvider::MaxSize); };
    if (requested.width() <= 0 && requested.height() <= 0)
        return {IconProvider::DefaultSize, IconProvider::DefaultSize};
    // An Image that fixes one side only gets a square icon.
    if (requested.width() <= 0)
        return {edge(requested.height()), edge(requested.height())};
    if (requested.height() <= 0)
        return {edge(requested.width()), edge(requested.width())};
    return {edge(requested.width()), edge(requested.height())};
}

} // namespace

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

void IconProvider::install(QQmlEngine *engine)
{
    if (engine && !engine->imageProvider(QStringLiteral("icon")))
        engine->addImageProvider(QStringLiteral("icon"), new IconProvider);
}

std::optional<IconProvider::Request> IconProvider::parse(const QString &id)
{
    static const QRegularExpression namePattern(QStringLiteral("^[a-z0-9_]{1,64}(-fill)?$"));
    const qsizetype mark = id.indexOf(QLatin1Char('?'));
    Request request;
    request.name = mark < 0 ? id : id.left(mark);
    if (!namePattern.match(request.name).hasMatch())
        return std::nullopt;
    request.color = Qt::black;
    if (mark >= 0) {
        // The engine may hand the id on still percent-encoded ("%23") or
        // decoded ("#"); a literal "#" would otherwise start a fragment.
        QString query = id.mid(mark + 1);
        query.replace(QLatin1Char('#'), QStringLiteral("%23"));
        const QString text = QUrlQuery(query).queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded);
        if (!text.isEmpty()) {
            const QColor color = QColor::fromString(text);
            if (color.isValid())
                request.color = color;
        }
    }
    return request;
}

QImage IconProvider::render(const QString &name, const QColor &color, QSize size)
{
    QFile file(QStringLiteral(":/Orvane/Ui/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSvgBytes)
        return {};
    QSvgRenderer svg(file.readAll());
    if (!svg.isValid())
        return {};
    size = boundedSize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), size));
    // The shape as drawn becomes the mask of the colour: whatever fill the
    // file gives its paths, every covered pixel takes the colour, and the
    // anti-aliased edges keep their partial coverage.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const auto request = parse(id);
    QImage image;
    if (request)
        image = render(request->name, request->color, requestedSize);
    if (image.isNull()) {
        qWarning("icon: no icon for \"%s\"", qPrintable(id.left(80)));
        image = QImage(boundedSize(requestedSize), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace orvane
