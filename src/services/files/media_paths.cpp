/*
 * Classifies media by a lower-cased match of the path's ending against fixed video and audio
 * lists, and formats play times for the player. mediaSuffix returns the matched ending itself,
 * checking video first, so a temporary copy's name carries no other part of the path.
 */
#include "media_paths.h"

#include <QStringList>

namespace orvane {

namespace {

const QStringList &videoEndings()
{
    static const QStringList endings{QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".webm"),
                                     QStringLiteral(".mkv"), QStringLiteral(".m4v"), QStringLiteral(".3gp")};
    return endings;
}

const QStringList &audioEndings()
{
    static const QStringList endings{QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".m4a"),
                                     QStringLiteral(".aac"), QStringLiteral(".ogg"), QStringLiteral(".opus"),
                                     QStringLiteral(".flac")};
    return endings;
}

QString endingIn(const QString &path, const QStringList &endings)
{
    const QString lower = path.toLower();
    // The first matching ending in list order is returned, e.g. "Clip.MP4" gives ".mp4".
    for (const QString &ending : endings)
        if (lower.endsWith(ending))
            return ending;
    return {};
}

} // namespace

bool isVideoPath(const QString &path)
{
    return !endingIn(path, videoEndings()).isEmpty();
}

bool isAudioPath(const QString &path)
{
    return !endingIn(path, audioEndings()).isEmpty();
}

QString mediaSuffix(const QString &path)
{
    const QString video = endingIn(path, videoEndings());
    return video.isEmpty() ? endingIn(path, audioEndings()) : video;
}

QString formatPlayTime(qint64 milliseconds)
{
    // Example: 4,500,000 ms gives a total of 4500 s, hours 1, minutes 15, seconds 0, shown as
    // "1:15:00"; a sub-second remainder is dropped.
    const qint64 total = qMax<qint64>(0, milliseconds) / 1000;
    const qint64 hours = total / 3600;
    const int minutes = int(total / 60 % 60);
    const int seconds = int(total % 60);
    const QString mmss =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:").arg(hours) + mmss : mmss;
}

} // namespace orvane
