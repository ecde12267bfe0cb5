/*
 * Maps the node's version entries to versions-sheet cards, one per entry in the same order,
 * copying each field and turning the number into a "#n" title.
 */
#include "version_card.h"

namespace orvane {

QList<VersionCard> VersionCard::listFrom(const QList<VersionEntry> &entries)
{
    QList<VersionCard> cards;
    cards.reserve(entries.size());
    for (const VersionEntry &entry : entries) {
        VersionCard card;
        card.version = entry.version;
        card.title = entry.version ? QStringLiteral("#%1").arg(*entry.version) : QStringLiteral("#?");
        card.locked = entry.locked;
        card.date = entry.date();
        card.message = entry.message;
        cards.append(std::move(card));
    }
    return cards;
}

} // namespace orvane
