#include "pseudo_translator.h"

#include <QRegularExpression>

namespace orvane {

namespace {

// a–z and A–Z with a mark each, every one a single UTF-16 unit.
const char16_t kLower[] = u"áƀçðéƒĝĥîĵķļḿñöþǫŕšţûṽŵẋýž";
const char16_t kUpper[] = u"ÅƁÇĐÉƑĜĤÎĴĶĻṀÑÖÞǪŔŠŢÛṼŴẊÝŽ";

QChar accented(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return QChar(kLower[u - u'a']);
    if (u >= u'A' && u <= u'Z')
        return QChar(kUpper[u - u'A']);
    return c;
}

// What is copied as it is: a placeholder (%1 to %99, %L1, %n, %Ln), an
// escaped percent sign, a tag (<b>, </a>, <br/>) or an entity (&amp;, &#8230;).
const QRegularExpression &kept()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(%L?(?:[1-9][0-9]?|n)|%%|<[/!A-Za-z][^<>]*>|&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#x[0-9A-Fa-f]+);)"));
    return pattern;
}

} // namespace

QString PseudoTranslator::pseudo(const QString &source)
{
    if (source.isEmpty())
        return {};
    QString out;
    out.reserve(source.size() * 2 + 4);
    out += QLatin1Char('[');
    qsizetype at = 0;
    QRegularExpressionMatchIterator matches = kept().globalMatch(source);
    auto accentUpTo = [&](qsizetype end) {
        for (; at < end; ++at)
            out += accented(source.at(at));
    };
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        accentUpTo(match.capturedStart());
        out += match.captured();
        at = match.capturedEnd();
    }
    accentUpTo(source.size());
    // The padding: 40 % of the source's length in tildes, in words of at
    // most five so a long text still wraps where a translation's would.
    qsizetype padding = (source.size() * 4 + 9) / 10;
    while (padding > 0) {
        const qsizetype word = std::min<qsizetype>(padding, 5);
        out += QLatin1Char(' ');
        out += QString(word, QLatin1Char('~'));
        padding -= word;
    }
    out += QLatin1Char(']');
    return out;
}

QString PseudoTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                    int n) const
{
    Q_UNUSED(context);
    Q_UNUSED(disambiguation);
    Q_UNUSED(n); // %n stays in the text; the caller fills it in
    if (!sourceText)
        return {};
    return pseudo(QString::fromUtf8(sourceText));
}

} // namespace orvane
