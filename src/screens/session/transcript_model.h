#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace orvane {

// One message of a conversation as the screen keeps it. A message is an
// image turn when `image` is not empty; image turns are always the being's.
struct ChatLine {
    enum class From : quint8 { You, Being };

    From from = From::Being;
    QString text;
    // An image turn: its address, its catalog id (empty when the device could
    // not record it), the words that produced it and its star.
    QString image;
    QString imageId;
    QString prompt;
    bool starred = false;
    // The user-side turn that an idle nudge sent.
    bool nudge = false;

    static ChatLine you(QString text, bool nudge = false);
    static ChatLine being(QString text);
    static ChatLine picture(QString url, QString id, QString prompt, bool starred);
};

// The transcript, oldest first, for the view's ListView.
//
// A companion used daily holds thousands of turns, so the model keeps a
// compact vector (an image turn's extra fields live apart from the text
// rows), resets once for a wake and inserts rows for appends. Every message
// carries a key that never changes and is never reused; whoever acts on a
// message after a wait finds it by its key, so a star or a removal that
// races another change touches the right message or none.
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the session screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using Key = quint64;
    enum Role {
        KeyRole = Qt::UserRole + 1,
        MineRole,
        TextRole,
        ImageRole,
        ImageIdRole,
        PromptRole,
        StarredRole,
        NudgeRole,
    };

    explicit TranscriptModel(QObject *parent = nullptr);
    ~TranscriptModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    // Replaces every message (one model reset).
    void reset(std::vector<ChatLine> lines);
    // Appends messages at the end (one row insert); gives their keys.
    std::vector<Key> append(std::vector<ChatLine> lines);
    // The row of a key, or -1 when that message is gone.
    int rowOf(Key key) const;
    // A copy of the message with this key, when it is still there.
    std::optional<ChatLine> line(Key key) const;
    ChatLine lineAt(int row) const;
    Key keyAt(int row) const;
    bool setStarred(Key key, bool starred);
    bool remove(Key key);
    // The rows whose text holds `query`, case aside and taken literally (no
    // pattern), oldest first; none for an empty query. One pass over the
    // compact rows, so a search per keystroke stays cheap in a long history.
    QList<int> search(const QString &query) const;

Q_SIGNALS:
    void countChanged();

private:
    struct Picture {
        QString url;
        QString id;
        QString prompt;
        bool starred = false;
    };
    struct Row {
        Key key = 0;
        QString text;
        std::unique_ptr<Picture> picture;
        ChatLine::From from = ChatLine::From::Being;
        bool nudge = false;
    };
    Row makeRow(ChatLine &&line);

    std::vector<Row> m_rows; // keys ascending, so a key is found by bisection
    Key m_nextKey = 1;
};

} // namespace orvane
