#include "avatar_image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace orvane {

namespace {

PreparedAvatar failed(const QString &message)
{
    PreparedAvatar out;
    out.error = message;
    return out;
}

PreparedAvatar prepare(QImageReader &reader)
{
    if (!reader.canRead())
        return failed(PreparedAvatar::tr("This file is not a picture."));
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const QSize box(PreparedAvatar::kMaxSide, PreparedAvatar::kMaxSide);
    // Scaling while decoding keeps large photos within the allocation limit
    // (JPEG decodes straight to the smaller size). The box is square, so the
    // orientation applied afterwards cannot push a side past it.
    if (stored.isValid() && (stored.width() > box.width() || stored.height() > box.height()))
        reader.setScaledSize(stored.scaled(box, Qt::KeepAspectRatio));
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return failed(PreparedAvatar::tr("This picture could not be read: %1").arg(reader.errorString()));
    QImage fitted = decoded;
    if (fitted.width() > box.width() || fitted.height() > box.height())
        fitted = fitted.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // A fresh canvas carries none of the decoded image's text entries, and
    // transparent parts turn white instead of black.
    QImage canvas(fitted.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, fitted);
    }
    PreparedAvatar out;
    QBuffer buffer(&out.jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(PreparedAvatar::kQuality);
    if (!writer.write(canvas))
        return failed(PreparedAvatar::tr("The picture could not be encoded: %1").arg(writer.errorString()));
    return out;
}

} // namespace

PreparedAvatar PreparedAvatar::fromFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return failed(tr("This file cannot be opened."));
    if (info.size() > kMaxFileBytes)
        return failed(tr("This picture is too large (over %1 MB).").arg(kMaxFileBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(tr("This file cannot be opened: %1").arg(file.errorString()));
    // The content decides, never the file name's ending.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return prepare(reader);
}

PreparedAvatar PreparedAvatar::fromBytes(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return prepare(reader);
}

} // namespace orvane
