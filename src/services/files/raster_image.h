#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orvane {

// The picture formats this app decodes from bytes it did not make itself
// (downloads, a being's files). Everything else is refused before a decoder
// sees it — SVG above all, a document that can pull in other files, and any
// format that only an image plug-in's guess would have found.
enum class RasterFormat { Unknown, Png, Jpeg, Gif, Webp, Bmp };

// What the bytes are by their signature; Unknown for anything not on the list.
RasterFormat rasterFormatOfBytes(QByteArrayView bytes);
// What a media type names ("image/png; charset=x" reads as PNG); Unknown
// for anything not on the list (image/svg+xml among them).
RasterFormat rasterFormatOfType(QByteArrayView mediaType);
// What a file name's ending names (.png, .jpg/.jpeg, .gif, .webp, .bmp; any
// case); Unknown for anything else.
RasterFormat rasterFormatOfName(const QString &path);

// The format the bytes are in when what was declared for them (a type, a
// file ending) names the same one and the bytes are whole; else Unknown.
RasterFormat agreedRasterFormat(QByteArrayView bytes, RasterFormat declared);

// Whether the bytes reach the end their format marks (PNG's IEND chunk,
// JPEG's end-of-image marker, GIF's trailer, the length RIFF and BMP
// headers give): a cut-off picture is refused rather than shown half grey.
bool rasterLooksWhole(QByteArrayView bytes, RasterFormat format);

// The name QImageReader knows the format by ("png", "jpeg", …); empty for Unknown.
QByteArray rasterReaderFormat(RasterFormat format);

} // namespace orvane
