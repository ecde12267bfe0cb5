/*
 * Tests normalizeBeingId. It trims the typed text and lower-cases it. It keeps a-z, 0-9, '-' and
 * '_', and replaces each run of other characters with a single '-'. Blank input gives an empty id.
 * A second normalisation changes nothing.
 */
#include "services/node/being_id.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(BeingId, NormalisesTypedIds)
{
    const struct {
        QString typed;
        QString id;
    } cases[] = {
        {QStringLiteral("  My Being! "), QStringLiteral("my-being-")},
        {QStringLiteral("My Being!"), QStringLiteral("my-being-")},
        {QStringLiteral("  __x__  "), QStringLiteral("__x__")},
        {QStringLiteral("%%%"), QStringLiteral("-")},
        {QStringLiteral("Atlas"), QStringLiteral("atlas")},
        {QStringLiteral("a-b_c9"), QStringLiteral("a-b_c9")},
        {QStringLiteral("x--y"), QStringLiteral("x--y")}, // separators typed by the user stay
        {QStringLiteral("a \t.! b"), QStringLiteral("a-b")},
        {QStringLiteral("a\nb\tc"), QStringLiteral("a-b-c")},
        {QStringLiteral("ÉLAN vital"), QStringLiteral("-lan-vital")}, // é is not in a-z
        {QString::fromUtf8("a\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                           "b"),
         QStringLiteral("a-b")}, // two surrogate pairs, one run
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizeBeingId(c.typed), c.id) << c.typed.toStdString();
}

TEST(BeingId, NormalisingTwiceChangesNothing)
{
    // "ÿ" is not in a-z and normalises to "-", which must then stay "-".
    for (const QString &typed : {QStringLiteral(" Hello, World "), QStringLiteral("--A--"), QStringLiteral("ÿ")})
        EXPECT_EQ(normalizeBeingId(normalizeBeingId(typed)), normalizeBeingId(typed));
}
