#pragma once

#include <QString>
#include <QTextBoundaryFinder>

namespace orvane {

// The letter an avatar shows while there is no picture: the first letter or
// digit of a name, upper-cased, as the whole character the reader sees (a
// letter with its combining accents, never half of a pair); "?" when the
// name has none. Names come from nodes and other users, so markup such as
// "<b>" must not give "<".
inline QString avatarInitial(const QString &name)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    while (start < name.size()) {
        const qsizetype end = graphemes.toNextBoundary();
        if (end <= start)
            break;
        const QString cluster = name.mid(start, end - start);
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first))
            return cluster.toUpper();
        start = end;
    }
    return QStringLiteral("?");
}

} // namespace orvane
