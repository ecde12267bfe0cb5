/*
 * Sorts untrusted picture bytes into five raster formats by three separate clues: signature bytes,
 * a media type and a file name's ending. agreedRasterFormat accepts a format only when the
 * signature matches the declared clue and the bytes reach the end their format marks.
 * rasterReaderFormat then turns the accepted format into the name handed to QImageReader, so the
 * decoder is named rather than guessed.
 */
#include "raster_image.h"

#include <QtEndian>

namespace orvane {

RasterFormat rasterFormatOfBytes(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return RasterFormat::Png;
    if (bytes.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return RasterFormat::Jpeg;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return RasterFormat::Gif;
    // Below 16 bytes a RIFF file is Unknown, which keeps the slice at 8..11 and the size field
    // read later in range; a BMP shorter than 26 bytes is Unknown too.
    if (bytes.size() >= 16 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP")
        return RasterFormat::Webp;
    if (bytes.size() >= 26 && bytes.startsWith("BM"))
        return RasterFormat::Bmp;
    return RasterFormat::Unknown;
}

RasterFormat rasterFormatOfType(QByteArrayView mediaType)
{
    // Only the part before the first ';', trimmed and lowercased, is compared: " Image/PNG ;
    // charset=x" gives "image/png", and an empty type gives "" and so Unknown.
    const QByteArray type = mediaType.toByteArray().split(';').value(0).trimmed().toLower();
    if (type == "image/png")
        return RasterFormat::Png;
    if (type == "image/jpeg" || type == "image/jpg" || type == "image/pjpeg")
        return RasterFormat::Jpeg;
    if (type == "image/gif")
        return RasterFormat::Gif;
    if (type == "image/webp")
        return RasterFormat::Webp;
    if (type == "image/bmp" || type == "image/x-ms-bmp")
        return RasterFormat::Bmp;
    return RasterFormat::Unknown;
}

RasterFormat rasterFormatOfName(const QString &path)
{
    // The whole path is lowercased and only its end is tested, so "shots/a.png.JPEG" reads as JPEG
    // and a name with no ending is Unknown.
    const QString name = path.toLower();
    if (name.endsWith(QLatin1String(".png")))
        return RasterFormat::Png;
    if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")))
        return RasterFormat::Jpeg;
    if (name.endsWith(QLatin1String(".gif")))
        return RasterFormat::Gif;
    if (name.endsWith(QLatin1String(".webp")))
        return RasterFormat::Webp;
    if (name.endsWith(QLatin1String(".bmp")))
        return RasterFormat::Bmp;
    return RasterFormat::Unknown;
}

bool rasterLooksWhole(QByteArrayView bytes, RasterFormat format)
{
    switch (format) {
    case RasterFormat::Png: {
        // The IEND chunk's type and its four-byte check value.
        const qsizetype end = bytes.lastIndexOf(QByteArrayView("IEND"));
        // end >= 8 keeps the match past the 8-byte signature; the size test asks for the 4 type
        // bytes plus 4 check bytes: with "IEND" at 92, 100 bytes pass and 99 fail.
        return end >= 8 && bytes.size() >= end + 8;
    }
    case RasterFormat::Jpeg:
        // At index 3 or later the end marker lies past the 3-byte signature, so the signature's
        // own bytes never count as the end.
        return bytes.lastIndexOf(QByteArrayView("\xff\xd9", 2)) >= 3;
    case RasterFormat::Gif:
        // The trailer byte closes the stream; a few bytes of padding after it are common.
        return bytes.size() > 13 && bytes.sliced(qMax<qsizetype>(13, bytes.size() - 16)).contains('\x3b');
    case RasterFormat::Webp:
        // The RIFF size at offset 4 counts what follows the 8-byte start, so a size of 1000 needs
        // at least 1008 bytes; quint64 keeps size + 8 from wrapping.
        return bytes.size() >= 12 && quint64(bytes.size()) >= quint64(qFromLittleEndian<quint32>(bytes.data() + 4)) + 8;
    case RasterFormat::Bmp:
        // The BMP header's file size at offset 2 must not exceed the byte count; extra bytes after
        // it still pass.
        return bytes.size() >= 6 && quint64(bytes.size()) >= qFromLittleEndian<quint32>(bytes.data() + 2);
    case RasterFormat::Unknown:
        break;
    }
    return false;
}

RasterFormat agreedRasterFormat(QByteArrayView bytes, RasterFormat declared)
{
    const RasterFormat actual = rasterFormatOfBytes(bytes);
    // A declared Unknown always ends as Unknown, and so does a PNG declared as JPEG, however whole
    // the bytes are.
    if (actual == RasterFormat::Unknown || actual != declared || !rasterLooksWhole(bytes, actual))
        return RasterFormat::Unknown;
    return actual;
}

QByteArray rasterReaderFormat(RasterFormat format)
{
    switch (format) {
    case RasterFormat::Png:
        return "png";
    case RasterFormat::Jpeg:
        return "jpeg";
    case RasterFormat::Gif:
        return "gif";
    case RasterFormat::Webp:
        return "webp";
    case RasterFormat::Bmp:
        return "bmp";
    case RasterFormat::Unknown:
        break;
    }
    return {};
}

} // namespace orvane
