/*
 * Acts on the picture lines of the conversation, looked up by transcript key through the owning
 * SessionScreen, which is also this object's parent. Star and remove change the device's image
 * catalog first and the transcript only after that succeeds, so a catalog error leaves both as
 * they were and raises an error snack. Adding to files and copying fetch the full image bytes
 * again, using a token read from the secure store. After those waits, a QPointer check makes sure
 * this object still exists before it emits anything.
 */
#include "session_pictures.h"

#include "session_screen.h"

#include "attempt.h"
#include "services/files/image_catalog.h"
#include "services/files/image_fetch.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

namespace orvane {

SessionPictures::SessionPictures(SessionScreen *session) : QObject(session), m_session(session) {}

QString SessionPictures::fileStem(const QString &prompt)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // The prompt "A Cat, on Mars!" becomes "a cat, on mars!". Each run of other characters becomes
    // one dash, giving "a-cat-on-mars-", and the loops below trim that to "a-cat-on-mars". Letters
    // outside a to z also turn into dashes, so a prompt with no such letters or digits ends as
    // "image".
    QString stem = (prompt.isEmpty() ? QStringLiteral("image") : prompt).toLower();
    stem.replace(others, QStringLiteral("-"));
    while (stem.startsWith(QLatin1Char('-')))
        stem.remove(0, 1);
    while (stem.endsWith(QLatin1Char('-')))
        stem.chop(1);
    stem = stem.left(60);
    return stem.isEmpty() ? QStringLiteral("image") : stem;
}

void SessionPictures::toggleStar(quint64 key)
{
    // The returned task is not awaited; its work goes on after this returns.
    _toggleStar(key);
}

void SessionPictures::removeImage(quint64 key)
{
    const std::optional<ChatLine> line = m_session->transcript()->line(key);
    // A line with no image URL has nothing to remove.
    if (!line || line->image.isEmpty())
        return;
    // An image with no catalog id exists only in the transcript, so only the transcript line is
    // removed.
    if (!line->imageId.isEmpty()) {
        try {
            ImageCatalog::remove(m_session->platform().preferences, m_session->beingId(), line->imageId);
        } catch (const std::exception &e) {
            // Kept in the chat: it would come back at the next wake anyway.
            Q_EMIT snack(tr("Couldn't remove the image: %1").arg(SessionScreen::shortError(errorText(e))), 0, true);
            return;
        }
    }
    m_session->transcript()->remove(key);
}

void SessionPictures::addImageToFiles(quint64 key)
{
    _addImageToFiles(key);
}

QCoro::Task<> SessionPictures::_toggleStar(TranscriptModel::Key key)
{
    const std::optional<ChatLine> line = m_session->transcript()->line(key);
    // Only images recorded in the catalog can carry a star.
    if (!line || line->imageId.isEmpty())
        co_return;
    // The new state is the opposite of the one the transcript line shows.
    const bool starred = !line->starred;
    try {
        ImageCatalog::setStar(m_session->platform().preferences, m_session->beingId(), line->imageId, starred);
    } catch (const std::exception &e) {
        Q_EMIT snack(tr("Couldn't change the star: %1").arg(SessionScreen::shortError(errorText(e))), 0, true);
        co_return;
    }
    m_session->transcript()->setStarred(key, starred);
}

QCoro::Task<> SessionPictures::_addImageToFiles(TranscriptModel::Key key)
{
    const std::optional<ChatLine> line = m_session->transcript()->line(key);
    if (!line || line->image.isEmpty())
        co_return;
    QPointer self = this;
    // Node and being id are copied before the waits, so the write after them does not go through
    // m_session.
    const OrvaneNode node = m_session->node();
    const QString beingId = m_session->beingId();

    auto reading = imageServiceToken(m_session->platform().secureStore);
    const QString token = co_await reading;
    auto fetching = fetchImageBytes(line->image, token);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!bytes) {
        // Checked because the object may have been destroyed while the fetch was out.
        if (self)
            Q_EMIT snack(tr("Could not fetch the image — try again"), 4000, false);
        co_return;
    }
    // Named by what the bytes are: the service may send a PNG or a WebP as
    // well as a JPEG, and a wrong ending misleads whoever opens the file.
    const QString path = QStringLiteral("images/%1_%2.%3")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(fileStem(line->prompt), imageFileSuffix(*bytes));
    // The bytes go as base64 text. attempt yields an outcome that is tested for success, with
    // error() holding the failure text.
    auto writing = attempt(node.fileWriteBytes(beingId, path, QString::fromLatin1(bytes->toBase64())));
    const auto written = co_await writing;
    // A page that went away during the write gets no notice.
    if (!self)
        co_return;
    if (written)
        Q_EMIT snack(tr("Added to files: %1").arg(path), 0, false);
    else
        Q_EMIT snack(tr("Failed to add: %1").arg(SessionScreen::shortError(written.error())), 0, true);
}

void SessionPictures::copyImage(quint64 key)
{
    _copyImage(key);
}

QCoro::Task<> SessionPictures::_copyImage(TranscriptModel::Key key)
{
    const std::optional<ChatLine> line = m_session->transcript()->line(key);
    // A platform without a clipboard makes this do nothing.
    if (!line || line->image.isEmpty() || !m_session->platform().clipboard)
        co_return;
    QPointer self = this;
    // The clipboard handle is kept in a local, so it is not read through the screen after the
    // waits.
    const ClipboardPtr clipboard = m_session->platform().clipboard;
    auto reading = imageServiceToken(m_session->platform().secureStore);
    const QString token = co_await reading;
    auto fetching = fetchImageBytes(line->image, token);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!self)
        co_return;
    // A failed fetch and a refused clipboard write show the same notice, for four seconds.
    if (!bytes || !clipboard->setImage(*bytes))
        Q_EMIT snack(tr("Could not copy the picture — try again"), 4000, false);
    else
        Q_EMIT snack(tr("Picture copied"), 2000, false);
}

} // namespace orvane
