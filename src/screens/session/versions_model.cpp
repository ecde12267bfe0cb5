/*
 * Serves the versions sheet as a flat list model over VersionCard values. listFrom builds the
 * cards from the node's entries, and reset swaps them in whole. data answers each card field by
 * its role, and at hands QML a copy of one card.
 */
#include "versions_model.h"

namespace orvane {

QList<VersionCard> VersionCard::listFrom(const QList<VersionEntry> &entries)
{
    QList<VersionCard> cards;
    cards.reserve(entries.size());
    for (const VersionEntry &entry : entries) {
        VersionCard card;
        card.version = entry.version;
        // For example, version 12 gives "#12"; an entry with no version gives "#?".
        card.title = entry.version ? QStringLiteral("#%1").arg(*entry.version) : QStringLiteral("#?");
        card.locked = entry.locked;
        card.date = entry.date();
        card.message = entry.message;
        cards.append(std::move(card));
    }
    return cards;
}

int VersionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant VersionsModel::data(const QModelIndex &index, int role) const
{
    // An out-of-range row yields an empty QVariant instead of reaching at().
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const VersionCard &card = m_cards.at(index.row());
    switch (role) {
    case VersionRole:
        return card.versionValue();
    case TitleRole:
        return card.title;
    case LockedRole:
        return card.locked;
    case DateRole:
        return card.date;
    case MessageRole:
        return card.message;
    default:
        return {};
    }
}

QHash<int, QByteArray> VersionsModel::roleNames() const
{
    return {{VersionRole, "version"},
            {TitleRole, "title"},
            {LockedRole, "locked"},
            {DateRole, "date"},
            {MessageRole, "message"}};
}

void VersionsModel::reset(QList<VersionCard> cards)
{
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

VersionCard VersionsModel::at(int row) const
{
    // An out-of-range row gives a default card, whose empty version reads like an entry without a
    // number.
    return row >= 0 && row < m_cards.size() ? m_cards.at(row) : VersionCard{};
}

} // namespace orvane
