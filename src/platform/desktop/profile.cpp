#include "profile.h"

#include "platform/store_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvane {

namespace {

QString defaultDir()
{
    // The application name may not be set yet (tools, tests); the profile
    // location must not depend on that, so build it from the generic
    // data location and our own name.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).absoluteFilePath(QStringLiteral("orvane"));
}

QString canonical(const QString &dir)
{
    const QFileInfo info(dir);
    const QString canon = info.canonicalFilePath(); // empty while it does not exist
    return canon.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canon;
}

} // namespace

Profile Profile::defaultProfile()
{
    return Profile(defaultDir(), true);
}

Profile Profile::at(const QString &dir)
{
    return Profile(canonical(dir), false);
}

void Profile::ensureExists() const
{
    QDir d(m_dir);
    if (!d.exists() && !QDir().mkpath(m_dir))
        throw StoreError(QStringLiteral("Cannot create the profile directory %1").arg(m_dir));
    // Owner-only: preferences and the fallback secret file live here.
    QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString Profile::keychainService() const
{
    if (m_default)
        return QStringLiteral("orvane");
    // Resolve again now that the directory may exist (symlinks).
    return QStringLiteral("orvane:") + canonical(m_dir);
}

QString Profile::tag() const
{
    // A digest of the full path: unique per user (the default profile lives
    // in the home directory) and per profile, and it reveals neither.
    const QByteArray digest = QCryptographicHash::hash(canonical(m_dir).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(12));
}

QString Profile::filePath(const QString &name) const
{
    return QDir(m_dir).absoluteFilePath(name);
}

} // namespace orvane
