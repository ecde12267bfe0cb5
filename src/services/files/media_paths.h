#pragma once

#include <QString>

namespace orvane {

// Which of a being's files play as audio or video, by the ending of the path
// (compared in lower case).
bool isVideoPath(const QString &path);
bool isAudioPath(const QString &path);
inline bool isMediaPath(const QString &path)
{
    return isVideoPath(path) || isAudioPath(path);
}

// The ending a temporary copy of a media file gets: the path's own ending
// when it is one of the known media endings (".mp4", ".m4a", …), else
// nothing. Never more of the node's path than that.
QString mediaSuffix(const QString &path);

// A play time as the player shows it: "MM:SS", or "H:MM:SS" from an hour
// on (a 75-minute file reads "1:15:00"). Negative times read as zero.
QString formatPlayTime(qint64 milliseconds);

} // namespace orvane
