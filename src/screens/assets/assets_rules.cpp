/*
 * Checks and formats what the files page sends and shows, with no state of its own. pathProblem
 * and urlProblem return a user-facing reason or an empty string, and cut and sizeText shorten
 * names and format sizes. A file's kind comes from kindOf; capFor turns the kind into a read
 * limit, and answerCapFor grows that limit into the most wire bytes an answer may take.
 */
#include "assets_rules.h"

#include "services/files/media_paths.h"

#include <QTextBoundaryFinder>
#include <QUrl>

namespace orvane {

QString AssetsRules::pathProblem(const QString &path, const QString &noun)
{
    // Starts each sentence below with the noun, e.g. "A path" or "A name".
    const QString The = tr("A %1", "the start of a sentence about a path or name").arg(noun);
    if (path.isEmpty())
        return tr("Enter a %1.").arg(noun);
    // Counts UTF-16 units, so a character outside the BMP counts as two toward the 255.
    if (path.size() > 255)
        return tr("%1 can have at most 255 characters.").arg(The);
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return tr("%1 cannot contain control characters or line breaks.").arg(The);
        if (c == QLatin1Char('\\'))
            return tr("%1 cannot contain “\\”; use “/” between folders.").arg(The);
    }
    // The first and last characters are checked before splitting, so the split below only catches
    // inner faults such as "a//b" or "a/../b".
    if (path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return tr("%1 cannot start or end with “/”.").arg(The);
    for (const QString &part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return tr("%1 cannot have an empty, “.” or “..” part.").arg(The);
    return {};
}

QString AssetsRules::urlProblem(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty())
        return tr("Enter a full web address starting with http:// or https://.");
    return {};
}

QString AssetsRules::cut(const QString &text, int limit, int keep)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Where the first `keep` graphemes end; for a 13-grapheme name with limit 12 and keep 10, the
    // 10th boundary is recorded, the 13th exceeds 12, and 10 graphemes plus "…" come back.
    qsizetype keepEnd = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        if (count == keep)
            keepEnd = graphemes.position();
        if (count > limit)
            return text.left(keepEnd) + QStringLiteral("…");
    }
    return text;
}

QString AssetsRules::kindOf(const QString &path, bool image)
{
    if (image)
        return QStringLiteral("image");
    if (isAudioPath(path))
        return QStringLiteral("audio");
    if (isVideoPath(path))
        return QStringLiteral("video");
    return QStringLiteral("text");
}

qint64 AssetsRules::capFor(const QString &kind)
{
    if (kind == QLatin1String("image"))
        return kImageCap;
    if (kind == QLatin1String("audio") || kind == QLatin1String("video"))
        return kMediaCap;
    return kTextCap;
}

qint64 AssetsRules::answerCapFor(const QString &kind)
{
    constexpr qint64 envelope = 64 * 1024;
    const qint64 cap = capFor(kind);
    // Text: 3 × 2 MiB + 64 KiB = 6356992 bytes.
    if (kind == QLatin1String("text"))
        return 3 * cap + envelope;
    // Base64 of a 16 MiB image: (16777216 + 2) / 3 × 4 = 22369624, plus 64 KiB makes 22435160.
    return (cap + 2) / 3 * 4 + envelope;
}

ProvenanceMark AssetsRules::provenanceOf(const FileAuthor &by)
{
    switch (by.source) {
    case FileAuthor::Source::Being:
        return {QStringLiteral("edit"), QString(), QStringLiteral("#38BDF8")};
    case FileAuthor::Source::Merge:
        return {QStringLiteral("merge"), cut(by.who, 12, 10), QStringLiteral("#A855F7")};
    case FileAuthor::Source::Unknown:
        break;
    }
    return {};
}

QString AssetsRules::sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return tr("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    // Rounds up and never shows zero: 1500 bytes is "2 KB" and 0 bytes is "1 KB".
    return tr("%1 KB").arg(qMax<qint64>(1, (bytes + 1023) / 1024));
}

qsizetype AssetsRules::codePoints(const QString &text)
{
    // A surrogate pair counts as one, unlike QString::size().
    return text.toUcs4().size();
}

} // namespace orvane
