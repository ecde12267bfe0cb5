/*
 * Creates and checks private directories for temporary media copies, and writes and sweeps those
 * copies. ensurePrivateDir creates a missing directory with mode 0700, then privacyProblem uses
 * lstat to confirm it is a real directory owned by the effective user with no group or other bits.
 * writePrivateMediaFile runs that check before it creates a randomly named temporary file with the
 * media prefix and the node's media ending; the returned object deletes the file when destroyed.
 * removeStaleMediaFiles deletes leftover prefixed files only from a directory that passes the same
 * check.
 */
#include "private_files.h"

#include "media_paths.h"
#include "services/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Why `path` is not a private directory, or empty when it is one.
QString privacyProblem(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // lstat, not stat, so a symbolic link is judged as itself rather than by its target.
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("cannot be read (%1)").arg(systemError(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("is not a directory");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    // Example: mode 0750 has group bits, so it is refused and reported as "750".
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("is open to other users (mode %1)").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
}

} // namespace

QString ensurePrivateDir(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        // Only a missing path is created; any other lstat failure, such as permission denied,
        // stops here.
        if (errno != ENOENT)
            throw StateError(
                QStringLiteral("The private directory %1 cannot be read (%2)").arg(path, systemError(errno)));
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            throw StateError(QStringLiteral("Cannot create the directory %1").arg(parent));
        // Created with its final mode: there is no moment in which another
        // user could open it. Someone else creating it first is caught below.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw StateError(
                QStringLiteral("Cannot create the private directory %1 (%2)").arg(path, systemError(errno)));
    }
    const QString problem = privacyProblem(path);
    if (!problem.isEmpty())
        throw StateError(QStringLiteral("Refusing to use the directory %1: it %2").arg(path, problem));
    return path;
}

std::unique_ptr<QTemporaryFile> writePrivateMediaFile(const QString &dir, const QString &nodePath,
                                                      const QByteArray &bytes)
{
    ensurePrivateDir(dir);
    // QTemporaryFile replaces the XXXXXX with random characters and creates
    // the file exclusively (O_EXCL) with mode 0600.
    auto file = std::make_unique<QTemporaryFile>(
        QDir(dir).filePath(QLatin1String(kMediaFilePrefix) + QStringLiteral("XXXXXX") + mediaSuffix(nodePath)));
    // Auto-remove ties the file's life to the returned object: dropping the pointer deletes the
    // copy.
    file->setAutoRemove(true);
    if (!file->open())
        throw StateError(
            QStringLiteral("Cannot create a temporary media file in %1 (%2)").arg(dir, file->errorString()));
    if (file->write(bytes) != bytes.size() || !file->flush())
        throw StateError(QStringLiteral("Cannot write the temporary media file (%1)").arg(file->errorString()));
    // Closed but kept: the file stays on disk under its generated name for as long as the object
    // lives.
    file->close();
    return file;
}

int removeStaleMediaFiles(const QString &dir)
{
    // A missing directory, or one that fails the privacy check, is left alone and reports 0
    // removals rather than an error.
    if (!QFileInfo::exists(dir) || !privacyProblem(dir).isEmpty())
        return 0;
    int removed = 0;
    const QDir d(dir);
    const QStringList names = d.entryList({QLatin1String(kMediaFilePrefix) + QLatin1Char('*')},
                                          QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (::unlink(QFile::encodeName(d.filePath(name)).constData()) == 0)
            ++removed;
    return removed;
}

} // namespace orvane
