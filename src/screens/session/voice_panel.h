#pragma once

#include "platform/platform.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class SessionScreen;

// Talking to the being out loud, in the session screen's drawer: listens
// through the platform recogniser (hands-free, or one utterance per tap on
// "You"), sends each utterance with `talk`, hands the exchange to the session
// screen, reads the cleaned reply aloud, and pages through the conversation's
// images. It lives only while the drawer is open.
//
// Guards that keep it honest:
// - at most one re-listen timer is pending; push-to-talk, muting and closing
//   cancel it, and it does nothing while listening already;
// - "Listening…" is shown only when the recogniser really started; without a
//   recogniser (or without a voice) the matching toggle is disabled;
// - final results are taken only from a listening this panel still wants:
//   muting and closing throw the heard audio away, while the second tap on
//   "You" ends the utterance and keeps it;
// - a reply that arrives after the drawer closed still reaches the
//   transcript, but is never spoken;
// - a voice the user stopped did not "finish": listening does not resume by itself.
class VoicePanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session screen")

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool speakReplies READ speakReplies NOTIFY changed)
    Q_PROPERTY(bool canSpeak READ canSpeak NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool canListen READ canListen NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool speaking READ speaking NOTIFY changed)
    Q_PROPERTY(bool thinking READ thinking NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QStringList images READ images NOTIFY imagesChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)

public:
    static QString startText();
    static QString mutedText();
    static QString listeningText();
    static QString thinkingText();
    static QString speakingText();
    static QString permissionText();
    static QString noRecognizerText();
    static QString stoppedText();
    static QString couldNotListenText();
    static constexpr int kRelistenMs = 800;

    VoicePanel(Platform platform, OrvaneNode node, QString beingId, QString name, SessionScreen *session,
               QObject *parent = nullptr);
    ~VoicePanel() override;

    QString name() const { return m_name; }
    bool speakReplies() const { return m_speakReplies; }
    bool canSpeak() const;
    bool muted() const { return m_muted; }
    bool canListen() const { return !m_noRecognizer; }
    bool listening() const { return m_listening; }
    bool speaking() const { return m_speaking; }
    bool thinking() const { return m_thinking; }
    bool sttReady() const { return m_sttReady; }
    bool micGranted() const { return m_micGranted; }
    bool oneShot() const { return m_oneShot; }
    bool relistenPending() const { return m_relisten.isActive(); }
    QString status() const { return m_status; }
    QStringList images() const { return m_images; }
    int page() const { return m_page; }
    void setPage(int page);

    // ---- the controls ----
    Q_INVOKABLE void toggleSpeak();
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void pushToTalk();
    // A tap on the being's circle: stops the voice, or gives up waiting for a reply.
    Q_INVOKABLE void beingTapped();

    // ---- the steps, awaitable (tests drive them) ----
    QCoro::Task<> _setup();
    QCoro::Task<> _toggleMic();
    QCoro::Task<> _pushToTalk();
    QCoro::Task<> _handleUserSpeech(QString words);
    // The drawer closed: nothing is heard or spoken any more.
    void dispose();

Q_SIGNALS:
    void changed();
    void imagesChanged();
    void pageChanged();
    // The pager moves to `page`: at once when opening, animated for a new picture.
    void showPage(int page, bool animated);

private:
    void set(bool &field, bool value);
    void setStatus(const QString &text);
    // The status line when nothing is going on.
    QString restingText() const;
    // Whether the microphone may be used: asked for until granted (then
    // remembered, and the recogniser set up once); a refusal shows on the
    // status line. False also when the panel closed meanwhile.
    QCoro::Task<bool> ensureMicrophone();
    QCoro::Task<> setUpRecognizer();
    void startListening(bool oneShot);
    // Ends listening: `keep` lets the utterance heard so far through.
    void stopListening(bool keep);
    void onSpeechStatus(const QString &status);
    void onFinalResult(const QString &words);
    void scheduleRelisten();
    void relistenNow();
    void onVoiceStarted();
    void onVoiceEnded();
    void onLatestImage();
    void hydrateImages();

    Platform m_platform;
    OrvaneNode m_node;
    QString m_beingId;
    QString m_name;
    QPointer<SessionScreen> m_session;
    SpeechRecognizerPtr m_recognizer;
    SpeechSynthesizerPtr m_synthesizer;

    bool m_speakReplies = true;
    bool m_speakTouched = false; // the user switched reading aloud on or off
    bool m_muted = true;
    bool m_listening = false;
    bool m_speaking = false;
    bool m_thinking = false;
    bool m_sttReady = false;
    bool m_micGranted = false;
    bool m_oneShot = false;
    bool m_noRecognizer = false;
    bool m_recognizerSetUp = false;
    // The current listening's results are wanted (cleared by muting,
    // closing and once an utterance was taken).
    bool m_acceptResults = false;
    // The panel ended the listening itself: its end is no cue to re-listen.
    bool m_stopRequested = false;
    // A text handed to the voice that has neither finished nor been stopped.
    bool m_voicePending = false;
    // Counts the spoken turns: a reply whose wait was abandoned is not spoken.
    quint64 m_turn = 0;
    bool m_closed = false;
    QString m_status;
    QStringList m_images;
    int m_page = 0;
    QTimer m_relisten;
};

} // namespace orvane
