#pragma once

#include <QString>

namespace orvane {

// The letter an avatar shows while there is no picture: the first letter or
// digit of a name, upper-cased; "?" when the name has none. Names come from
// nodes and other users, so markup such as "<b>" must not give "<".
inline QString avatarInitial(const QString &name)
{
    const QList<uint> points = name.toUcs4();
    for (const uint point : points) {
        if (QChar::isLetterOrNumber(char32_t(point)))
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(&point), 1).toUpper();
    }
    return QStringLiteral("?");
}

} // namespace orvane
