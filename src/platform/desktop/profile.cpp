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
    // A directory that is already there is left as it is: it may be shared
    // (--profile ~/somewhere) and its permissions are its owner's choice.
    // What we create, each missing level included, is owner-only from the
    // start (mkdir with the mode, not chmod afterwards), since preferences
    // and the fallback secret file live here.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QStringList missing;
    for (QString dir = QDir::cleanPath(m_dir); !QFileInfo::exists(dir);) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).path();
        if (parent == dir)
            break;
        dir = parent;
    }
    for (const QString &dir : std::as_const(missing)) {
        // Another process may create the same level at the same moment.
        if (!QDir().mkdir(dir, ownerOnly) && !QFileInfo(dir).isDir())
            throw StoreError(QStringLiteral("Cannot create the profile directory %1").arg(m_dir));
    }
    if (!QFileInfo(m_dir).isDir())
        throw StoreError(QStringLiteral("Cannot create the profile directory %1").arg(m_dir));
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
