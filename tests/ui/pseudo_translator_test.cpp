// The pseudo-locale: longer, accented texts whose placeholders, tags and
// entities still work.
#include "ui/pseudo_translator.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// What the pseudo text keeps of the source: its placeholders, tags and
// entities, in their order.
QStringList keptParts(const QString &text)
{
    static const QRegularExpression parts(
        QStringLiteral(R"(%L?(?:[1-9][0-9]?|n)|%%|<[/!A-Za-z][^<>]*>|&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+);)"));
    QStringList out;
    for (auto it = parts.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}

// The pseudo text with its kept parts taken out.
QString withoutKeptParts(const QString &text)
{
    QString out = text;
    for (const QString &part : keptParts(text))
        out.remove(part);
    return out;
}

// Texts of the app's kinds: a word, a sentence, placeholders (also one glued
// to a word, as in "%1h"), a plural, rich text with tags and entities.
const char *const kSources[] = {
    "OK",
    "Settings",
    "Sign in from a different account",
    "Drops a pin on %1 near your city (rough lat/lon only — the node never stores your IP).",
    "synced · %1 %2 on %3 %4 (k%5/n%6)",
    "%1h",
    "%L1 of %L2 reachable",
    "%n file(s) selected",
    "100%% done",
    "<b>Bold</b> and <a href=\"https://example.org/x\">a link</a> &amp; more&#8230;",
    "Line one\nline two",
};

} // namespace

TEST(PseudoTranslator, KeepsPlaceholdersTagsAndEntitiesInOrder)
{
    for (const char *source : kSources) {
        const QString text = QString::fromUtf8(source);
        const QString pseudo = PseudoTranslator::pseudo(text);
        EXPECT_EQ(keptParts(pseudo), keptParts(text)) << source << " -> " << pseudo.toStdString();
        // A tag's attributes (the link's address) are kept letter for letter.
        if (text.contains(QLatin1String("href")))
            EXPECT_TRUE(pseudo.contains(QLatin1String("<a href=\"https://example.org/x\">"))) << pseudo.toStdString();
    }
}

TEST(PseudoTranslator, IsAtLeastFortyPercentLongerAndAccented)
{
    for (const char *source : kSources) {
        const QString text = QString::fromUtf8(source);
        const QString pseudo = PseudoTranslator::pseudo(text);
        EXPECT_GE(pseudo.size() * 10, text.size() * 14) << source << " -> " << pseudo.toStdString();
        // Bracketed, so a text cut at either end shows it.
        EXPECT_TRUE(pseudo.startsWith(QLatin1Char('['))) << pseudo.toStdString();
        EXPECT_TRUE(pseudo.endsWith(QLatin1Char(']'))) << pseudo.toStdString();
        // No plain ASCII letter is left outside the kept parts: a text that
        // shows plain letters in the pseudo-locale was never translated.
        static const QRegularExpression asciiLetter(QStringLiteral("[A-Za-z]"));
        EXPECT_FALSE(withoutKeptParts(pseudo).contains(asciiLetter)) << source << " -> " << pseudo.toStdString();
    }
    EXPECT_EQ(PseudoTranslator::pseudo(QStringLiteral("Settings")), QStringLiteral("[Šéţţîñĝš ~~~~]"));
}

TEST(PseudoTranslator, LeavesEmptyTextEmpty)
{
    PseudoTranslator translator;
    EXPECT_EQ(PseudoTranslator::pseudo(QString()), QString());
    EXPECT_EQ(translator.translate("Context", ""), QString());
    EXPECT_EQ(translator.translate("Context", nullptr), QString());
    // Never empty itself, so the application takes it.
    EXPECT_FALSE(translator.isEmpty());
}

TEST(PseudoTranslator, InstalledItTranslatesEveryTextAndPluralsStillCount)
{
    PseudoTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QString one = QCoreApplication::translate("Context", "%n file(s) selected", nullptr, 1);
    const QString many = QCoreApplication::translate("Context", "%n file(s) selected", nullptr, 12);
    const QString placed = QCoreApplication::translate("Context", "Fork from #%1").arg(7);
    QCoreApplication::removeTranslator(&translator);

    // %n is filled in with the count after the translation, in both forms.
    EXPECT_TRUE(one.startsWith(QLatin1String("[1 "))) << one.toStdString();
    EXPECT_TRUE(many.startsWith(QLatin1String("[12 "))) << many.toStdString();
    EXPECT_FALSE(many.contains(QLatin1String("%n")));
    EXPECT_EQ(placed, QStringLiteral("[Ƒöŕķ ƒŕöḿ #7 ~~~~~ ~]"));
    // Removed, the texts are the source's again.
    EXPECT_EQ(QCoreApplication::translate("Context", "Fork from #%1"), QStringLiteral("Fork from #%1"));
}
