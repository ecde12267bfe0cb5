/*
 * Turns a being's reply into the words the voice reads aloud and picks out the first picture it
 * shows or links to. Both are pure functions over the string. The regexes are static, except the
 * one built from the image service's domain.
 */
#include "spoken_reply.h"

#include "services/files/image_fetch.h"

#include <QRegularExpression>

namespace orvane {

QString cleanForSpeech(const QString &text)
{
    static const QRegularExpression fenced(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression inlineCode(QStringLiteral("`[^`]*`"));
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    static const QRegularExpression markup(QStringLiteral("[*_#>~|]"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString out = text;
    // Fenced blocks go first, so a triple-backtick block is not broken up by the single-backtick
    // pattern into stray pieces.
    out.replace(fenced, QStringLiteral(" "));
    out.replace(inlineCode, QStringLiteral(" "));
    out.replace(address, QStringLiteral(" "));
    out.remove(markup);
    out.replace(space, QStringLiteral(" "));
    return out.trimmed();
}

QString extractImageUrl(const QString &text)
{
    static const QRegularExpression markdown(QStringLiteral("!\\[[^\\]]*\\]\\((https?://[^\\s)]+)"));
    if (const auto m = markdown.match(text); m.hasMatch())
        return m.captured(1);
    // Built on each call because it embeds the domain, escaped so its dots match literally; the
    // lazy prefix lets other host parts stand before the domain.
    const QRegularExpression service(QStringLiteral("https?://\\S*?") +
                                         QRegularExpression::escape(imageServiceDomain()) +
                                         QStringLiteral("/image/[^\\s)<>]+"),
                                     QRegularExpression::CaseInsensitiveOption);
    if (const auto m = service.match(text); m.hasMatch())
        return m.captured(0);
    static const QRegularExpression picture(QStringLiteral("https?://\\S+\\.(?:png|jpe?g|gif|webp)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const auto m = picture.match(text); m.hasMatch())
        return m.captured(0);
    return {};
}

} // namespace orvane
