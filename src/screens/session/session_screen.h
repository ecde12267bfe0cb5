#pragma once

#include "platform/platform.h"
#include "screens/router.h"
#include "services/orvane_node.h"
#include "transcript_model.h"
#include "voice_panel.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The nudge settings sheet's starting values.
struct NudgeChoice {
    Q_GADGET
    QML_VALUE_TYPE(nudgeChoice)
    Q_PROPERTY(bool enabled MEMBER enabled)
    // Minutes between nudges.
    Q_PROPERTY(int interval MEMBER interval)
    // Nudges in a row without an answer.
    Q_PROPERTY(int max MEMBER max)
    Q_PROPERTY(QString text MEMBER text)

public:
    bool enabled = false;
    int interval = 0;
    int max = 0;
    QString text;
};

class NudgeService;

// The page of one being: wakes it on the node, turns its stored history and
// the device's image catalog into the transcript, runs typed, nudge and
// spoken turns, keeps the count of its open change proposals, and tells the
// node when the user leaves.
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
    Q_PROPERTY(bool waking READ waking NOTIFY wakingChanged)
    // Set when the wake failed: the loading view then shows it with Retry.
    Q_PROPERTY(QString wakeError READ wakeError NOTIFY wakingChanged)
    // What the loading view says: the wake's error, or that it is waking.
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY wakingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(QString latestImage READ latestImage NOTIFY latestImageChanged)
    Q_PROPERTY(orvane::TranscriptModel *transcript READ transcript CONSTANT)
    // The nudge icon: "off", "armed" or "paused", its ring, badge and tooltip.
    Q_PROPERTY(QString nudgeState READ nudgeState NOTIFY nudgeChanged)
    Q_PROPERTY(double nudgeProgress READ nudgeProgress NOTIFY nudgeChanged)
    Q_PROPERTY(QString nudgeBadge READ nudgeBadge NOTIFY nudgeChanged)
    Q_PROPERTY(QString nudgeTooltip READ nudgeTooltip NOTIFY nudgeChanged)
    // A change to the being itself (model, identity, clear, and the version
    // actions) is running: the entries that start another wait for it.
    Q_PROPERTY(bool changing READ changing NOTIFY changingChanged)
    // What the model and identity dialogs start from.
    Q_PROPERTY(QStringList modelChoices READ modelChoices CONSTANT)
    Q_PROPERTY(QString modelStart READ modelStart NOTIFY infoChanged)
    Q_PROPERTY(QString identityName READ identityName NOTIFY infoChanged)
    Q_PROPERTY(QString identityBase READ identityBase NOTIFY infoChanged)
    // The versions sheet: one card per saved version, {version (a number,
    // or null when the node's entry has none usable), title, locked, date,
    // message}, in the node's order.
    Q_PROPERTY(QVariantList versions READ versions NOTIFY versionsChanged)
    // Visibility and the time capsule, from `info`.
    Q_PROPERTY(bool isPublic READ isPublic NOTIFY infoChanged)
    Q_PROPERTY(QString unsealDate READ unsealDate NOTIFY infoChanged)
    // The voice drawer's panel while the drawer is open, else null.
    Q_PROPERTY(orvane::VoicePanel *voicePanel READ voicePanel NOTIFY voicePanelChanged)

public:
    // The pause notice names the cap: {n} is the nudges allowed in a row.
    static QString nudgePausedText(qint64 cap);
    // How much of an error text a turn shows: a proxy's whole HTML page is
    // not a message.
    static constexpr int kErrorChars = 300;
    static QString shortError(const QString &text);
    // The stem of a file name made from the words that produced an image.
    static QString fileStem(const QString &prompt);
    // The reset's typed confirmation: "WIPE", whatever the case and spaces around.
    // Wakes the being again after a failed wake.
    Q_INVOKABLE void retryWake();
    Q_INVOKABLE static bool wipeConfirmed(const QString &typed);
    // Nudge settings: the sheet's choices and their labels.
    static const QList<int> &intervalChoices();
    static const QList<int> &capChoices();
    Q_INVOKABLE static QString intervalLabel(int minutes);
    Q_INVOKABLE static QString capLabel(int cap);

    SessionScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, Router *router,
                  QObject *parent = nullptr);
    ~SessionScreen() override;

    QString beingId() const { return m_beingId; }
    QString title() const;
    QString initial() const;
    QString avatarUrl() const;
    bool isOwner() const;
    bool waking() const { return m_waking; }
    QString wakeError() const { return m_wakeError; }
    QString loadingText() const;
    bool busy() const { return m_busy; }
    int pendingCount() const { return m_pendingCount; }
    QString latestImage() const { return m_latestImage; }
    TranscriptModel *transcript() { return &m_transcript; }
    const BeingInfo &info() const { return m_info; }
    NudgeService *nudge() const { return m_nudge; }
    QString nudgeState() const;
    double nudgeProgress() const;
    QString nudgeBadge() const;
    QString nudgeTooltip() const;
    bool changing() const { return m_changing; }
    static QStringList modelChoices();
    QString modelStart() const;
    QString identityName() const;
    QString identityBase() const;
    QVariantList versions() const { return m_versions; }
    bool isPublic() const;
    // The scheduled opening's calendar date (its text before "T"), or "".
    QString unsealDate() const;
    // The time-capsule picker: where it opens (the stored opening's UTC
    // calendar date, kept inside the range), and the range itself, each as
    // midnight UTC of a calendar date.
    Q_INVOKABLE QDateTime capsuleStart() const;
    Q_INVOKABLE static QDateTime capsuleFirst();
    Q_INVOKABLE static QDateTime capsuleLast();
    // The form the node stores: midnight UTC of that calendar date.
    static QString unsealText(const QDate &date);
    // The node's version entries as the sheet's cards; entries of the wrong
    // shape read as empty, and one without a whole-number version offers no
    // action.
    static QVariantList versionCards(const QList<VersionEntry> &entries);

    // ---- actions (each starts its work and returns) ----
    // Opening: the nudge timer and the wake; once only.
    Q_INVOKABLE void start();
    // A typed turn. True when the text was taken (the view clears its field);
    // false when there was nothing to send or a turn is still running.
    Q_INVOKABLE bool send(const QString &text);
    Q_INVOKABLE void toggleStar(quint64 key);
    Q_INVOKABLE void removeImage(quint64 key);
    Q_INVOKABLE void addImageToFiles(quint64 key);
    // A menu entry, a header button or the nudge settings by value:
    // edit, model, assets, fork, share, capsule, clear, versions, nudge.
    Q_INVOKABLE void open(const QString &what);
    // Versions, locks, forks and visibility.
    Q_INVOKABLE void openVersions();
    Q_INVOKABLE void lockVersion(qint64 version);
    Q_INVOKABLE void unlockVersion(qint64 version);
    // A fork from the current state (version < 0) or from a saved version.
    Q_INVOKABLE void fork(const QString &typedId, qint64 version);
    Q_INVOKABLE void makePublic();
    Q_INVOKABLE void makePrivate();
    Q_INVOKABLE void clearCapsule();
    // `date` is the picked day as midnight UTC (the calendar date counts).
    Q_INVOKABLE void openOn(const QDateTime &date);
    // The dialogs' answers.
    Q_INVOKABLE void setModel(const QString &choice);
    Q_INVOKABLE void editIdentity(const QString &name, const QString &base);
    Q_INVOKABLE void clearConversation();
    // Whether Apply may store these: neither may be blank.
    Q_INVOKABLE static bool identityAcceptable(const QString &name, const QString &base);
    // The nudge settings sheet: its starting values and each change the
    // user makes in it.
    Q_INVOKABLE orvane::NudgeChoice nudgeSettings() const;
    Q_INVOKABLE void commitNudge(bool enabled, int intervalMinutes, int maxConsecutive, const QString &text);
    Q_INVOKABLE void nudgeTapped();
    Q_INVOKABLE void nudgeLongPressed();
    // The header's back arrow.
    Q_INVOKABLE void back();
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
    QCoro::Task<> _versions();
    QCoro::Task<> _lock(qint64 version, bool lock);
    QCoro::Task<> _forkNow(QString typedId, std::optional<qint64> version);
    // publish, unpublish or seal (with the text, empty to clear).
    QCoro::Task<> _visibility(QString action, QString unsealAt);
    QCoro::Task<> _setModel(QString choice);
    QCoro::Task<> _editIdentity(QString name, QString base);
    QCoro::Task<> _clearConvo();
    QCoro::Task<> _toggleStar(TranscriptModel::Key key);
    QCoro::Task<> _addImageToFiles(TranscriptModel::Key key);
    // The wake answer's history as transcript lines: the user's words and
    // the being's for each row, oldest first.
    static std::vector<ChatLine> historyLines(const WakeAnswer &wake);
    // Tells the node the user left, once, without waiting (also when the
    // page goes away by Escape or by the stack being replaced).
    void _onBack();

    // Sample state for the screenshots: no network, nothing sent on close.
    void _loadSample(BeingInfo info, std::vector<ChatLine> lines, int pendingCount, bool busy);
    void _loadWaking(QString error);
    // Opens the versions sheet on these entries (samples).
    void _showVersions(const QList<VersionEntry> &entries);

Q_SIGNALS:
    void infoChanged();
    void wakingChanged();
    void busyChanged();
    void pendingCountChanged();
    void latestImageChanged();
    void nudgeChanged();
    // The transcript's end changed: the view scrolls to it.
    void scrollToEnd();
    // A notice at the bottom of the screen for `ms` milliseconds (0: the
    // snack bar's own time).
    void snack(QString text, int ms, bool error);
    void changingChanged();
    void versionsChanged();
    // The versions sheet may close (a lock or unlock went through); the view
    // closes it only if it is still open.
    void versionsDone();
    // A dialog of the view to open: "model", "edit", "clear" or "nudge".
    void dialogRequested(QString which);
    void voicePanelChanged();

private:
    // What a talk turn brings back, ready for the transcript.
    struct TurnResult {
        std::vector<ChatLine> lines;
        QString latest;
        QString catalogFailure;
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
    QCoro::Task<> showPlaceholder(QString title);
    QCoro::Task<> openAssets();
    // Starts a change to the being when none runs; false otherwise.
    bool beginChange();
    void endChange();
    // Awaits a started change: ends it and tells a failure. True when it went
    // through and the screen is still open.
    QCoro::Task<bool> finishChange(QCoro::Task<> call);
    // Saves a version after an edit and reads `info` again; the notice names
    // the version. A failed re-read keeps the old `info` and says so apart.
    QCoro::Task<> saveAndReread(QString message, QString doneText);
    // Reads `info` again after a change; a failure keeps the old one and is
    // told with this prefix.
    QCoro::Task<> reread(QString failurePrefix);

    Platform m_platform;
    OrvaneNode m_node;
    QString m_beingId;
    bool m_owner;
    Router *m_router;

    TranscriptModel m_transcript;
    NudgeService *m_nudge = nullptr;
    BeingInfo m_info;
    bool m_started = false;
    bool m_waking = true;
    QString m_wakeError;
    bool m_busy = false;
    int m_pendingCount = 0;
    QString m_latestImage;
    bool m_left = false;
    bool m_changing = false;
    bool m_nudgeSaveFailing = false;
    bool m_fetchingVersions = false;
    QVariantList m_versions;
    bool m_sample = false;
    QPointer<VoicePanel> m_voicePanel;
};

} // namespace orvane
