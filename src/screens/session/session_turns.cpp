#include "session_screen.h"

#include "attempt.h"
#include "services/errors.h"
#include "services/files/image_catalog.h"

namespace orvane {

// The conversation's turns: typed, nudged and spoken, each shown at once and
// answered by the being (with any pictures it made), or said to have failed.

QCoro::Task<SessionScreen::TurnResult> SessionScreen::talkAndCatalog(OrvaneNode node, Platform platform,
                                                                     QString beingId, QString text, QString prompt)
{
    TurnResult result;
    auto talking = node.talk(beingId, text);
    TalkResult reply;
    try {
        reply = co_await talking;
    } catch (const NodeError &e) {
        // A being shared with the user may be theirs to read and not to
        // talk with: told once, not as a failure on every turn.
        if (e.status() != 403)
            throw;
        result.refused = errorText(e);
        co_return result;
    }
    result.lines.push_back(ChatLine::being(reply.reply));
    if (reply.images.isEmpty())
        co_return result;
    QList<QString> ids;
    try {
        // Recorded even when the screen has gone: the images come back at the next wake.
        const QList<ImageEntry> added = ImageCatalog::add(platform.preferences, beingId, reply.images, prompt);
        for (const ImageEntry &entry : added)
            ids.append(entry.id);
    } catch (const std::exception &e) {
        // The reply is shown all the same; the images just have no star.
        result.catalogFailure = errorText(e);
    }
    std::vector<ChatLine> pictures = imageLines(reply.images, ids, prompt);
    std::move(pictures.begin(), pictures.end(), std::back_inserter(result.lines));
    result.latest = reply.images.last();
    co_return result;
}

std::vector<ChatLine> SessionScreen::imageLines(const QStringList &urls, const QList<QString> &ids,
                                                const QString &prompt)
{
    std::vector<ChatLine> lines;
    for (qsizetype i = 0; i < urls.size(); ++i)
        lines.push_back(ChatLine::picture(urls[i], i < ids.size() ? ids[i] : QString(), prompt, false));
    return lines;
}

void SessionScreen::appendTurn(std::vector<ChatLine> lines, const QString &latest)
{
    m_transcript.append(std::move(lines));
    if (!latest.isEmpty())
        setLatestImage(latest);
}

QCoro::Task<> SessionScreen::_send(QString typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || m_busy || m_waking)
        co_return;
    m_nudges->noteUserMessage();
    auto turn = runTurn(ChatLine::you(text), tr("(could not reach the being: %1)"));
    co_await turn;
}

QCoro::Task<> SessionScreen::_onNudgeFire(QString text)
{
    // A nudge is a paid turn on the user's own key: never while the being is
    // still waking, after a failed wake, or on top of another turn.
    if (m_busy || m_waking)
        co_return;
    auto turn = runTurn(ChatLine::you(text, true), tr("(nudge failed: %1)"));
    co_await turn;
}

QCoro::Task<> SessionScreen::runTurn(ChatLine said, QString failureForm)
{
    const QString text = said.text;
    m_transcript.append({std::move(said)});
    setBusy(true);
    Q_EMIT scrollToEnd();

    QPointer self = this;
    auto turn = attempt(talkAndCatalog(m_node, m_platform, m_beingId, text, text));
    Outcome<TurnResult> result = co_await turn;
    if (!self)
        co_return;
    if (result && !result->refused.isEmpty() && !isOwner()) {
        // What the user typed stays in the transcript; the input line says why
        // nothing more can be sent.
        m_talkRefused = canPropose() ? tr("Only the owner talks with this being — you can read it and "
                                          "propose changes")
                                     : tr("Only the owner talks with this being — you can read it");
        Q_EMIT talkRefusedChanged();
    } else if (result && !result->refused.isEmpty()) {
        m_transcript.append({ChatLine::being(failureForm.arg(shortError(result->refused)))});
    } else if (result) {
        appendTurn(std::move(result->lines), result->latest);
        if (!result->catalogFailure.isEmpty())
            catalogFailed(result->catalogFailure);
    } else {
        m_transcript.append({ChatLine::being(failureForm.arg(shortError(result.error())))});
    }
    setBusy(false);
    Q_EMIT scrollToEnd();
}

void SessionScreen::catalogFailed(const QString &failure)
{
    Q_EMIT snack(tr("Couldn't keep the images on this device: %1").arg(shortError(failure)), 0, true);
}

QCoro::Task<> SessionScreen::_voiceExchange(QString words, QString reply, QStringList images)
{
    QList<QString> ids;
    QString failure;
    if (!images.isEmpty()) {
        try {
            const QList<ImageEntry> added = ImageCatalog::add(m_platform.preferences, m_beingId, images, words);
            for (const ImageEntry &entry : added)
                ids.append(entry.id);
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    }
    std::vector<ChatLine> lines;
    lines.push_back(ChatLine::you(words));
    lines.push_back(ChatLine::being(reply));
    std::vector<ChatLine> pictures = imageLines(images, ids, words);
    std::move(pictures.begin(), pictures.end(), std::back_inserter(lines));
    appendTurn(std::move(lines), images.isEmpty() ? QString() : images.last());
    if (!failure.isEmpty())
        catalogFailed(failure);
    Q_EMIT scrollToEnd();
    co_return;
}

} // namespace orvane
