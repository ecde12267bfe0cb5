#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace orvane {

// A picture the user chose, made ready to be a being's avatar: decoded with
// its orientation applied, scaled down to fit 1024×1024, drawn onto a clean
// opaque canvas and encoded as JPEG at quality 88. What the original carried
// besides its pixels (camera data, location, comments) does not survive.
// Slow for large photos: run it on a worker.
struct PreparedAvatar {
    Q_DECLARE_TR_FUNCTIONS(PreparedAvatar)

public:
    QByteArray jpeg;
    QString error; // set instead of jpeg when the file cannot be used

    static constexpr int kMaxSide = 1024;
    static constexpr int kQuality = 88;
    // Files above this are refused before they are read.
    static constexpr qint64 kMaxFileBytes = 40 * 1024 * 1024;

    static PreparedAvatar fromFile(const QString &path);
    static PreparedAvatar fromBytes(const QByteArray &bytes);
};

} // namespace orvane
