#include "desktop_paths.h"

#include "platform/store_error.h"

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

} // namespace

DesktopPaths::DesktopPaths(const Profile &profile)
    : m_documents(profile.filePath(QStringLiteral("documents"))),
      m_temp(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                 .absoluteFilePath(QStringLiteral("orvane-") + profile.tag()))
{
}

QString DesktopPaths::documentsDir() const
{
    return ensureDir(m_documents);
}

QString DesktopPaths::tempDir() const
{
    return ensureDir(m_temp);
}

} // namespace orvane
