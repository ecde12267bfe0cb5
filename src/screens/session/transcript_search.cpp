#include "transcript_search.h"

namespace orvane {

TranscriptSearch::TranscriptSearch(TranscriptModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // New turns, a removed picture or a wake move the rows: the matches are
    // found again rather than shifted by hand.
    connect(model, &QAbstractItemModel::rowsInserted, this, &TranscriptSearch::rerun);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TranscriptSearch::rerun);
    connect(model, &QAbstractItemModel::modelReset, this, &TranscriptSearch::rerun);
}

void TranscriptSearch::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    run(0);
}

void TranscriptSearch::next()
{
    if (m_rows.isEmpty())
        return;
    m_index = (m_index + int(m_rows.size()) - 1) % int(m_rows.size());
    settle();
}

void TranscriptSearch::previous()
{
    if (m_rows.isEmpty())
        return;
    m_index = (m_index + 1) % int(m_rows.size());
    settle();
}

void TranscriptSearch::rerun()
{
    if (m_query.isEmpty())
        return;
    // The rows have moved already: the current match is known by its key.
    run(m_currentKey);
}

void TranscriptSearch::run(TranscriptModel::Key keepKey)
{
    m_rows = m_model->search(m_query);
    m_index = int(m_rows.size()) - 1;
    if (keepKey != 0) {
        const int row = m_model->rowOf(keepKey);
        const qsizetype at = row < 0 ? -1 : m_rows.indexOf(row);
        if (at >= 0)
            m_index = int(at);
    }
    if (m_index < 0)
        m_index = 0;
    settle();
}

void TranscriptSearch::settle()
{
    m_currentKey = m_rows.isEmpty() ? 0 : m_model->keyAt(m_rows[m_index]);
    Q_EMIT matchesChanged();
}

} // namespace orvane
