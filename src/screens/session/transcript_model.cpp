/*
 * Keeps the conversation for a QML list as a vector of rows. ChatLine values come in through reset
 * or append, where makeRow gives each a fresh key from a counter and moves any image fields into a
 * separately allocated Picture. Every lookup by key (line, setStarred, remove) goes through rowOf,
 * so a key whose row is gone yields -1, nullopt or false rather than touching another message.
 * Each change is wrapped in the matching begin/end model calls and followed by countChanged.
 */
#include "transcript_model.h"

#include <algorithm>

namespace orvane {

ChatLine ChatLine::you(QString text, bool nudge)
{
    ChatLine line;
    line.from = From::You;
    line.text = std::move(text);
    line.nudge = nudge;
    return line;
}

ChatLine ChatLine::being(QString text)
{
    ChatLine line;
    line.text = std::move(text);
    return line;
}

ChatLine ChatLine::picture(QString url, QString id, QString prompt, bool starred)
{
    ChatLine line;
    line.image = std::move(url);
    line.imageId = std::move(id);
    line.prompt = std::move(prompt);
    line.starred = starred;
    return line;
}

TranscriptModel::TranscriptModel(QObject *parent) : QAbstractListModel(parent) {}

TranscriptModel::~TranscriptModel() = default;

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case KeyRole:
        return QVariant::fromValue(row.key);
    case MineRole:
        return row.from == ChatLine::From::You;
    case TextRole:
        return row.text;
    case ImageRole:
        // Text rows answer the image roles with empty strings and starred with false, so delegates
        // always get a value of the expected type.
        return row.picture ? row.picture->url : QString();
    case ImageIdRole:
        return row.picture ? row.picture->id : QString();
    case PromptRole:
        return row.picture ? row.picture->prompt : QString();
    case StarredRole:
        return row.picture && row.picture->starred;
    case NudgeRole:
        return row.nudge;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    return {{KeyRole, "key"},         {MineRole, "mine"},     {TextRole, "text"},       {ImageRole, "image"},
            {ImageIdRole, "imageId"}, {PromptRole, "prompt"}, {StarredRole, "starred"}, {NudgeRole, "nudge"}};
}

TranscriptModel::Row TranscriptModel::makeRow(ChatLine &&line)
{
    Row row;
    // The counter only grows and reset does not rewind it, so a key held across a wake never names
    // a newer message.
    row.key = m_nextKey++;
    row.from = line.from;
    row.nudge = line.nudge;
    // A line that carries both an image and text keeps only the image: its text is dropped and the
    // row is searched by its prompt.
    if (!line.image.isEmpty()) {
        // Image turns are the being's, whatever the caller said.
        row.from = ChatLine::From::Being;
        row.picture = std::make_unique<Picture>(
            Picture{std::move(line.image), std::move(line.imageId), std::move(line.prompt), line.starred});
    } else {
        row.text = std::move(line.text);
    }
    return row;
}

void TranscriptModel::reset(std::vector<ChatLine> lines)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(lines.size());
    for (auto &line : lines)
        m_rows.push_back(makeRow(std::move(line)));
    endResetModel();
    Q_EMIT countChanged();
}

std::vector<TranscriptModel::Key> TranscriptModel::append(std::vector<ChatLine> lines)
{
    std::vector<Key> keys;
    if (lines.empty())
        return keys;
    const int first = int(m_rows.size());
    // One insert notification covers the whole batch: e.g. 10 existing rows plus 3 lines announces
    // rows 10 to 12.
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    for (auto &line : lines) {
        m_rows.push_back(makeRow(std::move(line)));
        keys.push_back(m_rows.back().key);
    }
    endInsertRows();
    Q_EMIT countChanged();
    return keys;
}

int TranscriptModel::rowOf(Key key) const
{
    // This works because keys are handed out ascending and rows are only appended or erased, never
    // reordered. lower_bound lands on the first key not below the one sought, and the equality
    // check turns a gap left by a removal into -1.
    const auto it =
        std::lower_bound(m_rows.begin(), m_rows.end(), key, [](const Row &row, Key k) { return row.key < k; });
    return it != m_rows.end() && it->key == key ? int(it - m_rows.begin()) : -1;
}

ChatLine TranscriptModel::lineAt(int row) const
{
    // at() throws on a bad row rather than reading past the end.
    const Row &r = m_rows.at(size_t(row));
    ChatLine line;
    line.from = r.from;
    line.nudge = r.nudge;
    line.text = r.text;
    // An image row's copy is rebuilt from its Picture, so its from is Being and its nudge false,
    // whatever the row holds.
    if (r.picture)
        line = ChatLine::picture(r.picture->url, r.picture->id, r.picture->prompt, r.picture->starred);
    return line;
}

TranscriptModel::Key TranscriptModel::keyAt(int row) const
{
    return m_rows.at(size_t(row)).key;
}

std::optional<ChatLine> TranscriptModel::line(Key key) const
{
    const int row = rowOf(key);
    if (row < 0)
        return std::nullopt;
    return lineAt(row);
}

bool TranscriptModel::setStarred(Key key, bool starred)
{
    const int row = rowOf(key);
    // Only image rows carry a star; a text row or a key that is gone reports false and emits
    // nothing.
    if (row < 0 || !m_rows[size_t(row)].picture)
        return false;
    m_rows[size_t(row)].picture->starred = starred;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {StarredRole});
    return true;
}

bool TranscriptModel::remove(Key key)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    Q_EMIT countChanged();
    return true;
}

QList<int> TranscriptModel::search(const QString &query) const
{
    QList<int> rows;
    if (query.isEmpty())
        return rows;
    // A picture's words are what the user remembers of it.
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const Row &r = m_rows[size_t(row)];
        // Text rows match on their text and image rows on their prompt, since makeRow leaves an
        // image row's text empty.
        if (r.text.contains(query, Qt::CaseInsensitive) ||
            (r.picture && r.picture->prompt.contains(query, Qt::CaseInsensitive)))
            rows.append(row);
    }
    return rows;
}

} // namespace orvane
