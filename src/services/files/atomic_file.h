#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

// Writes `bytes` to `path` as one step: into a temporary file beside it, then
// renamed over it. A write that fails on the way (a full disk, a folder that
// refuses) leaves whatever was at `path` before untouched. With `ownerOnly`
// the file is readable by this user alone from the moment it exists; else it
// keeps the permissions of the file it replaces (a new one gets the usual).
//
// Empty on success, else why not, in plain words.
QString writeFileAtomically(const QString &path, const QByteArray &bytes, bool ownerOnly = false);

} // namespace orvane
