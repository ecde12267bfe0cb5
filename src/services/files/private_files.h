#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace orvane {

// Makes sure `path` is a directory only this user can reach: created with
// mode 0700 when missing (its parent too), and otherwise a real directory
// (not a symbolic link, checked with lstat), owned by this user, that neither
// the group nor others may read, write or enter. Throws StateError naming the
// problem when it is not; nothing is ever written into such a directory.
// Returns `path`.
QString ensurePrivateDir(const QString &path);

// The fixed beginning of every temporary media copy's file name.
inline constexpr char kMediaFilePrefix[] = "orvane-media-";

// Writes `bytes` to a new owner-only (0600) temporary file in the private
// directory `dir`, named by the fixed prefix, a random part and the media
// ending of `nodePath` (mediaSuffix: ".mp4", ".wav", … or nothing). No other
// part of the node's path reaches the file system. The file is removed when
// the returned object is destroyed. Throws StateError when the directory is
// not private or the file cannot be written.
std::unique_ptr<QTemporaryFile> writePrivateMediaFile(const QString &dir, const QString &nodePath,
                                                      const QByteArray &bytes);

// Removes the temporary media copies that a run which ended without closing
// its player left in `dir` (only files with the media prefix; links are
// removed, never followed). Returns how many were removed. A directory that
// is missing or not private is left alone.
int removeStaleMediaFiles(const QString &dir);

} // namespace orvane
