#include "fakes.h"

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
    return ensure(m_root.path() + QStringLiteral("/tmp"));
}

} // namespace orvane
