#include "desktop_paths.h"

#include "platform/store_error.h"
#include "services/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace orvane {

namespace {

QString ensureDir(const QString &path)
{
    if (!QDir(path).exists()) {
        if (!QDir().mkpath(path))
            throw StoreError(QStringLiteral("Cannot create the directory %1").arg(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return path;
}

// Where temporary copies go: the user's runtime directory (private to the
// user, in memory, emptied at logout) when the session has one, else the
// system's temporary location. Either way the profile's own folder in it is
// checked to be private before use.
QString temporaryBase()
{
#if defined(Q_OS_LINUX)
    // Without XDG_RUNTIME_DIR Qt invents a runtime directory under /tmp and
    // warns; the temporary location says the same more plainly.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
#endif
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : runtime;
}

} // namespace

DesktopPaths::DesktopPaths(const Profile &profile)
    : m_documents(profile.filePath(QStringLiteral("documents"))),
      m_temp(QDir(temporaryBase()).absoluteFilePath(QStringLiteral("orvane-") + profile.tag()))
{
}

QString DesktopPaths::documentsDir() const
{
    return ensureDir(m_documents);
}

QString DesktopPaths::tempDir() const
{
    // Temporary copies of a being's files land here: a directory that another
    // user made, opened up or pointed elsewhere is refused (StateError).
    return ensurePrivateDir(m_temp);
}

} // namespace orvane
