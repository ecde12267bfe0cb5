#include "fakes.h"

#include "services/files/private_files.h"

#include <QDir>

namespace orvane {

TempPaths::TempPaths() = default;

static QString ensure(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

QString TempPaths::documentsDir() const
{
    return ensure(m_root.path() + QStringLiteral("/documents"));
}

QString TempPaths::tempDir() const
{
    // Owner-only, like a real temporary directory for media copies.
    return ensurePrivateDir(m_root.path() + QStringLiteral("/tmp"));
}

} // namespace orvane
