#pragma once

#include "services/node/orvane_node.h"

#include <QCoreApplication>
#include <QString>

namespace orvane {

// Who wrote a file's last version, as its row marks it: an icon, a short
// label (a merge's author) and the mark's colour; all empty for none.
struct ProvenanceMark {
    QString icon;
    QString label;
    QString color;

    bool isEmpty() const { return icon.isEmpty(); }
};

// The rules the files page applies before anything is sent, and the words
// it shows for sizes and lengths; shared by its parts, its views and tests.
struct AssetsRules {
    Q_DECLARE_TR_FUNCTIONS(AssetsRules)

public:
    // Files larger than these are not read at all, by what they open as.
    static constexpr qint64 kTextCap = 2 * 1024 * 1024;
    static constexpr qint64 kImageCap = 16 * 1024 * 1024;
    static constexpr qint64 kMediaCap = 32 * 1024 * 1024;

    // Why a file path (or, with `noun` "name", a draft name) cannot be used,
    // or empty when it can: no control characters or backslash, no leading
    // or trailing "/", no empty, "." or ".." part, at most 255 characters.
    static QString pathProblem(const QString &path, const QString &noun = tr("path"));
    // Why a resource address cannot be fetched, or empty: it must be an
    // absolute http or https address with a host.
    static QString urlProblem(const QString &url);
    // `text` when it has at most `limit` characters (user-perceived ones:
    // an emoji is one), else its first `keep` characters and "…".
    static QString cut(const QString &text, int limit, int keep);
    // What a file opens as: "image", "audio", "video" or "text".
    static QString kindOf(const QString &path, bool image);
    // The size cap for that kind.
    static qint64 capFor(const QString &kind);
    // The most answer bytes a file of that kind within its cap can take on
    // the wire, where reading stops: pictures and media come as Base64 (four
    // bytes for three), text as a JSON string (a quote, a line break or a
    // character written as \uXXXX takes up to three times its bytes); plus
    // room for the rest of the answer.
    static qint64 answerCapFor(const QString &kind);
    // The mark of who wrote a file's last version, from its `by` member;
    // empty for none.
    static ProvenanceMark provenanceOf(const FileAuthor &by);
    // "12 KB", "3.4 MB": a size in the words of the size caps.
    static QString sizeText(qint64 bytes);
    // The number of Unicode code points, as the node counts a text.
    static qsizetype codePoints(const QString &text);
};

} // namespace orvane
