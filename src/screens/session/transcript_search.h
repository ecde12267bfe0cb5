#pragma once

#include "transcript_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Finding words in the conversation: the rows of the transcript that hold
// the query and the one the view shows now.
//
// The matches are counted from the newest, as the user reads from the end:
// the first is the newest one, next() goes to the one before it in the
// conversation and previous() back, both wrapping round. The search runs
// over the model's rows in C++, never over the list's delegates (which
// exist only for the rows in view), and again when the transcript changes,
// staying on the same message where it still matches.
class TranscriptSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the being's page")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY matchesChanged)
    // 1 for the newest match, count for the oldest; 0 when there is none.
    Q_PROPERTY(int position READ position NOTIFY matchesChanged)
    // The transcript row of the current match, or -1.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY matchesChanged)

public:
    explicit TranscriptSearch(TranscriptModel *model, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int count() const { return int(m_rows.size()); }
    int position() const { return m_rows.isEmpty() ? 0 : int(m_rows.size()) - m_index; }
    int currentRow() const { return m_rows.isEmpty() ? -1 : m_rows[m_index]; }
    // The matching rows, oldest first.
    const QList<int> &rows() const { return m_rows; }

    // The next match back in the conversation (older), wrapping to the newest.
    Q_INVOKABLE void next();
    // The next match forward (newer), wrapping to the oldest.
    Q_INVOKABLE void previous();
    // Forgets the query (the bar closed).
    Q_INVOKABLE void clear() { setQuery({}); }

Q_SIGNALS:
    void queryChanged();
    void matchesChanged();

private:
    // Searches again; stays on `keepKey` when that message still matches,
    // else starts at the newest match.
    void run(TranscriptModel::Key keepKey);
    void rerun();
    // Notes the current match's key (rows move, keys stay) and tells the view.
    void settle();

    TranscriptModel *m_model;
    QString m_query;
    QList<int> m_rows;
    int m_index = 0; // into m_rows
    TranscriptModel::Key m_currentKey = 0;
};

} // namespace orvane
