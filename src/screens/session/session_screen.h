#pragma once

#include "being_admin.h"
#include "platform/platform.h"
#include "screens/router.h"
#include "services/node/orvane_node.h"
#include "session_nudges.h"
#include "session_pictures.h"
#include "transcript_model.h"
#include "transcript_search.h"
#include "voice_panel.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class BeingAdmin;
class SessionNudges;

// The page of one being: wakes it on the node, turns its stored history and
// the device's image catalog into the transcript, runs typed, nudge and
// spoken turns, keeps the count of its open change proposals, and tells the
// node when the user leaves. The owner's changes to the being (`admin`) and
// the nudges (`nudges`) are parts of it with their own controllers.
//
// Everything runs on the UI thread. `busy` is the one guard between typed
// and nudge turns; the wake, a spoken turn and the proposal count apply
// their results in one step when they arrive. After every wait the screen
// checks that it still exists, and acts on messages by their keys.
class SessionScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SessionController)
    QML_UNCREATABLE("made by the hub")

    Q_PROPERTY(QString beingId READ beingId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY infoChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY infoChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl CONSTANT)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY infoChanged)
    // Shared with the user to change: they may send the owner proposals.
    Q_PROPERTY(bool canPropose READ canPropose NOTIFY infoChanged)
    // Why the user cannot talk with the being, once the node refused it
    // (the input line then says so); empty while they can.
    Q_PROPERTY(QString talkRefused READ talkRefused NOTIFY talkRefusedChanged)
    Q_PROPERTY(bool waking READ waking NOTIFY wakingChanged)
    // Set when the wake failed: the loading view then shows it with Retry.
    Q_PROPERTY(QString wakeError READ wakeError NOTIFY wakingChanged)
    // What the loading view says: the wake's error, or that it is waking.
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY wakingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(QString latestImage READ latestImage NOTIFY latestImageChanged)
    Q_PROPERTY(orvane::TranscriptModel *transcript READ transcript CONSTANT)
    // Finding words in the transcript (the view's search bar).
    Q_PROPERTY(orvane::TranscriptSearch *search READ search CONSTANT)
    // The node sent only its newest turns on the wake (older ones may stay
    // there): the top of the transcript says so.
    Q_PROPERTY(bool olderTurnsLeftOut READ olderTurnsLeftOut NOTIFY olderTurnsLeftOutChanged)
    Q_PROPERTY(orvane::BeingAdmin *admin READ admin CONSTANT)
    Q_PROPERTY(orvane::SessionNudges *nudges READ nudges CONSTANT)
    Q_PROPERTY(orvane::SessionPictures *pictures READ pictures CONSTANT)
    // The voice drawer's panel while the drawer is open, else null.
    Q_PROPERTY(orvane::VoicePanel *voicePanel READ voicePanel NOTIFY voicePanelChanged)

public:
    // How much of an error text a turn shows: a proxy's whole HTML page is
    // not a message.
    static constexpr int kErrorChars = 300;
    // How many exchanges a node hands back at most on a wake: the newest
    // ones. The answer says nothing of older turns, so a history of exactly
    // this many rows is taken as one that may have been cut; a conversation
    // that happens to be this long gets the same muted line, which costs
    // nothing else.
    static constexpr int kWakePageTurns = 50;
    static QString shortError(const QString &text);

    SessionScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, Router *router,
                  QObject *parent = nullptr);
    ~SessionScreen() override;

    QString beingId() const { return m_beingId; }
    QString title() const;
    QString initial() const;
    QString avatarUrl() const;
    bool isOwner() const;
    bool canPropose() const;
    QString talkRefused() const { return m_talkRefused; }
    // The user's role on the being as the hub listed it (the capability a
    // grant gave them, e.g. "push"): known before the node's own answer.
    void setListedRole(const QString &role) { m_listedRole = role; }
    bool waking() const { return m_waking; }
    QString wakeError() const { return m_wakeError; }
    QString loadingText() const;
    bool busy() const { return m_busy; }
    int pendingCount() const { return m_pendingCount; }
    QString latestImage() const { return m_latestImage; }
    TranscriptModel *transcript() { return &m_transcript; }
    TranscriptSearch *search() const { return m_search; }
    bool olderTurnsLeftOut() const { return m_olderTurnsLeftOut; }
    BeingAdmin *admin() const { return m_admin; }
    SessionNudges *nudges() const { return m_nudges; }
    SessionPictures *pictures() const { return m_pictures; }
    const Platform &platform() const { return m_platform; }
    const OrvaneNode &node() const { return m_node; }
    Router *router() const { return m_router; }
    const BeingInfo &info() const { return m_info; }
    // The being as read again after a change.
    void setInfo(BeingInfo info);

    // ---- actions (each starts its work and returns) ----
    // Opening: the nudge timer and the wake; once only.
    Q_INVOKABLE void start();
    // Wakes the being again after a failed wake.
    Q_INVOKABLE void retryWake();
    // A typed turn. True when the text was taken (the view clears its field);
    // false when there was nothing to send or a turn is still running.
    Q_INVOKABLE bool send(const QString &text);
    // A menu entry, a header button or the nudge settings by value:
    // edit, model, assets, fork, share, capsule, clear, versions, nudge.
    Q_INVOKABLE void open(const QString &what);
    // The header's back arrow.
    Q_INVOKABLE void back();
    // A message's text onto the clipboard, as an ordinary copy: never marked
    // secret nor cleared later.
    Q_INVOKABLE void copyText(quint64 key);
    // The voice drawer opened or closed: its panel is made and set up, or
    // disposed (a spoken turn still out then only reaches the transcript).
    Q_INVOKABLE void openVoice();
    Q_INVOKABLE void closeVoice();
    VoicePanel *voicePanel() const { return m_voicePanel; }
    // Shows a picture as the newest one (the voice panel's pager follows it).
    void showImage(const QString &url) { setLatestImage(url); }

    // ---- the steps, awaitable (tests drive them) ----
    QCoro::Task<> _wake();
    // A typed turn; nothing when the text is blank or a turn is running.
    QCoro::Task<> _send(QString text);
    QCoro::Task<> _onNudgeFire(QString text);
    // A turn spoken through the voice panel: its words, the reply and the images.
    QCoro::Task<> _voiceExchange(QString words, QString reply, QStringList images);
    QCoro::Task<> _refreshPending();
    // After the files screen closes: `info` again, then the proposal count.
    QCoro::Task<> _afterAssets();
    // The wake answer's history as transcript lines: the user's words and
    // the being's for each row, oldest first.
    static std::vector<ChatLine> historyLines(const WakeAnswer &wake);
    // Tells the node the user left, once, without waiting (also when the
    // page goes away by Escape or by the stack being replaced).
    void _onBack();

Q_SIGNALS:
    void infoChanged();
    void wakingChanged();
    void busyChanged();
    void pendingCountChanged();
    void latestImageChanged();
    // The transcript's end changed: the view scrolls to it.
    void scrollToEnd();
    // A notice at the bottom of the screen for `ms` milliseconds (0: the
    // snack bar's own time).
    void snack(QString text, int ms, bool error);
    // A dialog of the view to open: "model", "edit", "clear", "fork",
    // "capsule", "versions" or "nudge".
    void dialogRequested(QString which);
    void voicePanelChanged();
    void olderTurnsLeftOutChanged();
    void talkRefusedChanged();

private:
    void setOlderTurnsLeftOut(bool on);
    // What a talk turn brings back, ready for the transcript.
    struct TurnResult {
        std::vector<ChatLine> lines;
        QString latest;
        QString catalogFailure;
        // Set when the node refused the turn to this user (403): its text.
        QString refused;
    };
    static QCoro::Task<TurnResult> talkAndCatalog(OrvaneNode node, Platform platform, QString beingId, QString text,
                                                  QString prompt);
    static std::vector<ChatLine> imageLines(const QStringList &urls, const QList<QString> &ids, const QString &prompt);
    // One turn the user's side starts (typed or nudged): shown at once, the
    // screen busy until the being's answer, or `failureForm` with the reason.
    QCoro::Task<> runTurn(ChatLine said, QString failureForm);
    void appendTurn(std::vector<ChatLine> lines, const QString &latest);
    void catalogFailed(const QString &failure);
    void setBusy(bool on);
    void setLatestImage(const QString &url);
    void setPendingCount(int count);
    QCoro::Task<> openAssets();

    Platform m_platform;
    OrvaneNode m_node;
    QString m_beingId;
    bool m_owner;
    QString m_listedRole;
    Router *m_router;

    TranscriptModel m_transcript;
    BeingAdmin *m_admin = nullptr;
    SessionNudges *m_nudges = nullptr;
    SessionPictures *m_pictures = nullptr;
    TranscriptSearch *m_search = nullptr;
    BeingInfo m_info;
    bool m_started = false;
    bool m_waking = true;
    bool m_olderTurnsLeftOut = false;
    QString m_wakeError;
    bool m_busy = false;
    int m_pendingCount = 0;
    QString m_latestImage;
    bool m_left = false;
    QString m_talkRefused;
    QPointer<VoicePanel> m_voicePanel;
};

} // namespace orvane
