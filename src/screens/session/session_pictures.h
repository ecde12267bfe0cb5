#pragma once

#include "transcript_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class SessionScreen;

// What the user does with a picture in the conversation: star it, remove it
// from this device's record, or add it to the being's files.
class SessionPictures : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PicturesController)
    QML_UNCREATABLE("part of the being's page")

public:
    // The stem of a file name made from the words that produced an image.
    static QString fileStem(const QString &prompt);

    explicit SessionPictures(SessionScreen *session);

    Q_INVOKABLE void toggleStar(quint64 key);
    Q_INVOKABLE void removeImage(quint64 key);
    Q_INVOKABLE void addImageToFiles(quint64 key);
    // The picture itself onto the clipboard (fetched again: the view holds
    // only a copy scaled to the bubble).
    Q_INVOKABLE void copyImage(quint64 key);

    // ---- the steps, awaitable (tests drive them) ----
    QCoro::Task<> _toggleStar(TranscriptModel::Key key);
    QCoro::Task<> _addImageToFiles(TranscriptModel::Key key);
    QCoro::Task<> _copyImage(TranscriptModel::Key key);

Q_SIGNALS:
    // A notice for the page's snack bar.
    void snack(QString text, int ms, bool error);

private:
    SessionScreen *m_session;
};

} // namespace orvane
