#include "atomic_file.h"

#include <QSaveFile>

namespace orvane {

QString writeFileAtomically(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    QSaveFile file(path);
    // Never the old file truncated and rewritten in place, whatever the folder allows.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The temporary file is narrowed before a byte of it is written; the
    // rename keeps its permissions.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return file.errorString();
    }
    // Every byte is checked into the temporary file before the rename:
    // QSaveFile's commit() takes a short write (a full disk takes part of a
    // block and refuses the rest) for a whole one and would put a cut-off
    // file in place of the old.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why =
            file.error() == QFileDevice::NoError ? QStringLiteral("the disk is full") : file.errorString();
        file.cancelWriting();
        return why;
    }
    // Syncs and renames; on failure the temporary file goes.
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace orvane
