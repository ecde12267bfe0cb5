/*
 * Runs the voice drawer of a session. Recognised speech becomes a turn with the node, the exchange
 * goes to the SessionScreen transcript, the reply is read aloud and listening resumes. The panel
 * also keeps the being's pictures with the page shown. Its state is a set of flags (listening,
 * thinking, speaking, voice pending, muted) that each control checks before acting, with changed()
 * after each change. dispose cuts every signal link and sets m_closed, which handlers and
 * coroutines test after any wait; a turn counter lets a tap on the being drop a pending reply.
 */
#include "voice_panel.h"

#include "session_screen.h"

#include "services/errors.h"
#include "services/files/image_catalog.h"
#include "spoken_reply.h"

#include <QDebug>

namespace orvane {

using namespace std::chrono_literals;

QString VoicePanel::startText()
{
    return tr("Tap below to speak, or unmute your mic");
}

QString VoicePanel::mutedText()
{
    return tr("Mic muted — tap the circle to speak");
}

QString VoicePanel::listeningText()
{
    return tr("Listening…");
}

QString VoicePanel::thinkingText()
{
    return tr("Thinking…");
}

QString VoicePanel::speakingText()
{
    return tr("Speaking…");
}

QString VoicePanel::permissionText()
{
    return tr("Microphone permission needed");
}

QString VoicePanel::noRecognizerText()
{
    return tr("Speech recognition unavailable on this device — replies can still be read aloud");
}

QString VoicePanel::stoppedText()
{
    return tr("Stopped — tap the circle to speak");
}

QString VoicePanel::couldNotListenText()
{
    return tr("Couldn't start listening — tap the circle to try again");
}

namespace {

// The recogniser's settings: hands-free listening, and one utterance by push-to-talk.
SpeechRecognizer::ListenOptions listenOptions(bool oneShot)
{
    SpeechRecognizer::ListenOptions options;
    options.localeId = QStringLiteral("en_US");
    // For example, push-to-talk ends after 3 s of silence or 30 s in all, while hands-free allows
    // 5 s and 60 s.
    options.listenFor = oneShot ? 30s : 60s;
    options.pauseFor = oneShot ? 3s : 5s;
    return options;
}

} // namespace

// ---- life ----

VoicePanel::VoicePanel(Platform platform, OrvaneNode node, QString beingId, QString name, SessionScreen *session,
                       QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_node(std::move(node)), m_beingId(std::move(beingId)),
      m_name(std::move(name)), m_session(session), m_recognizer(m_platform.speechRecognizer),
      m_synthesizer(m_platform.speechSynthesizer), m_status(startText())
{
    // Single-shot, so each scheduled restart calls relistenNow once, kRelistenMs later.
    m_relisten.setSingleShot(true);
    m_relisten.setInterval(kRelistenMs);
    connect(&m_relisten, &QTimer::timeout, this, &VoicePanel::relistenNow);
    if (m_session)
        connect(m_session, &SessionScreen::latestImageChanged, this, &VoicePanel::onLatestImage);
    // Without a voice nothing can be read aloud: the toggle shows it off,
    // and turns on by itself when a voice still being made arrives (unless
    // the user has touched it).
    if (!canSpeak())
        m_speakReplies = false;
    if (m_synthesizer) {
        connect(m_synthesizer.get(), &SpeechSynthesizer::availabilityChanged, this, [this] {
            if (!m_speakTouched && canSpeak())
                set(m_speakReplies, true);
            Q_EMIT changed();
        });
        // prepare comes after the connect, so an availability change it causes is not missed.
        m_synthesizer->prepare();
    }
    // With no recogniser, m_sttReady stays false and this flag is set, so startListening,
    // toggleMic and pushToTalk all return early.
    if (!m_recognizer)
        m_noRecognizer = true;
    // The picture strip opens with every image already catalogued for this being, on the newest.
    hydrateImages();
}

VoicePanel::~VoicePanel()
{
    dispose();
}

bool VoicePanel::canSpeak() const
{
    return m_synthesizer && m_synthesizer->isAvailable();
}

void VoicePanel::dispose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_relisten.stop();
    m_acceptResults = false;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    if (m_recognizer) {
        disconnect(m_recognizer.get(), nullptr, this, nullptr);
        m_stopRequested = true;
        m_recognizer->cancel();
    }
    if (m_synthesizer) {
        disconnect(m_synthesizer.get(), nullptr, this, nullptr);
        if (m_voicePending)
            m_synthesizer->stop();
        m_voicePending = false;
    }
}

QCoro::Task<> VoicePanel::_setup()
{
    if (m_synthesizer) {
        m_synthesizer->setLanguage(QStringLiteral("en-GB"));
        m_synthesizer->setRate(0.5);
        m_synthesizer->setPitch(1.0);
        connect(m_synthesizer.get(), &SpeechSynthesizer::started, this, &VoicePanel::onVoiceStarted);
        connect(m_synthesizer.get(), &SpeechSynthesizer::finished, this, &VoicePanel::onVoiceEnded);
        // An error ends a reading the same way a finish does, so a failed voice still lets the
        // panel listen again.
        connect(m_synthesizer.get(), &SpeechSynthesizer::errorOccurred, this, &VoicePanel::onVoiceEnded);
    }
    if (!m_recognizer) {
        setStatus(noRecognizerText());
        co_return;
    }
    connect(m_recognizer.get(), &SpeechRecognizer::statusChanged, this, &VoicePanel::onSpeechStatus);
    connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this, &VoicePanel::onFinalResult);
    connect(m_recognizer.get(), &SpeechRecognizer::errorOccurred, this,
            [](const QString &message) { qDebug().noquote() << "STT error:" << message; });
    auto asking = ensureMicrophone();
    co_await asking;
    // The panel opens muted: nothing listens until the user says so.
}

QCoro::Task<bool> VoicePanel::ensureMicrophone()
{
    QPointer self = this;
    // After one grant, later calls return at once, with no new request and no second set-up.
    if (m_micGranted)
        co_return true;
    auto asking = m_recognizer->requestPermission();
    const bool granted = co_await asking;
    // The panel may have closed while the permission request was pending; false stops callers from
    // going on.
    if (!self || m_closed)
        co_return false;
    m_micGranted = granted;
    if (!granted)
        setStatus(permissionText());
    if (granted && !m_recognizerSetUp) {
        auto setting = setUpRecognizer();
        co_await setting;
        if (!self || m_closed)
            co_return false;
    }
    Q_EMIT changed();
    co_return m_micGranted;
}

QCoro::Task<> VoicePanel::setUpRecognizer()
{
    QPointer self = this;
    // Marked before the await, so a second caller arriving meanwhile does not initialise the
    // recogniser twice.
    m_recognizerSetUp = true;
    bool ready = false;
    try {
        auto starting = m_recognizer->initialize();
        ready = co_await starting;
    } catch (const std::exception &e) {
        qDebug().noquote() << "STT error:" << errorText(e);
    }
    if (!self || m_closed)
        co_return;
    m_sttReady = ready;
    // A failed or throwing initialise counts as no recogniser: the mic controls go quiet, but
    // replies can still be read aloud.
    if (!ready) {
        m_noRecognizer = true;
        setStatus(noRecognizerText());
    }
    Q_EMIT changed();
}

// ---- state ----

void VoicePanel::set(bool &field, bool value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void VoicePanel::setStatus(const QString &text)
{
    if (m_status == text)
        return;
    m_status = text;
    Q_EMIT changed();
}

QString VoicePanel::restingText() const
{
    // For example, an unmuted panel with a recogniser rests on the stopped text, which invites a
    // tap.
    if (m_noRecognizer)
        return noRecognizerText();
    return m_muted ? mutedText() : stoppedText();
}

void VoicePanel::setPage(int page)
{
    // Clamped to the pictures there are: 5 images allow pages 0 to 4, and none allows only 0.
    page = std::clamp(page, 0, std::max(0, int(m_images.size()) - 1));
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

// ---- listening ----

void VoicePanel::startListening(bool oneShot)
{
    // Only one listening at a time, and never while a reply is awaited or being read.
    if (m_closed || !m_sttReady || m_speaking || m_thinking || m_listening)
        return;
    m_relisten.stop();
    m_stopRequested = false;
    m_acceptResults = true;
    if (!m_recognizer->listen(listenOptions(oneShot))) {
        m_acceptResults = false;
        setStatus(couldNotListenText());
        return;
    }
    m_oneShot = oneShot;
    m_listening = true;
    m_status = listeningText();
    Q_EMIT changed();
}

void VoicePanel::stopListening(bool keep)
{
    m_relisten.stop();
    m_stopRequested = true;
    // keep stops the recogniser but lets the words already heard arrive and make a turn; otherwise
    // cancel discards them, and refusing results ignores any that still come.
    if (!keep)
        m_acceptResults = false;
    if (m_recognizer) {
        if (keep)
            m_recognizer->stop();
        else
            m_recognizer->cancel();
    }
    if (!m_closed)
        set(m_listening, false);
}

void VoicePanel::onSpeechStatus(const QString &status)
{
    if (m_closed || (status != QLatin1String("done") && status != QLatin1String("notListening")))
        return;
    const bool wasListening = m_listening;
    set(m_listening, false);
    // The words of a listening that was ended (by its limit or a stop) may
    // still be decoding when "notListening" comes; they arrive before "done".
    // Listening again before then would throw them away, so only "done" may
    // lead to it.
    if (status == QLatin1String("notListening"))
        return;
    // A reply under way restarts listening itself when it ends, in _handleUserSpeech or
    // onVoiceEnded.
    if (m_thinking || m_speaking)
        return;
    // Hands-free listening continues only when the mic is unmuted, the listening was not
    // push-to-talk, the recogniser is ready and no stop was asked for; a push-to-talk ending falls
    // through to the resting text.
    if (!m_muted && !m_oneShot && m_sttReady && !m_stopRequested) {
        scheduleRelisten();
        return;
    }
    // Nothing follows by itself: the line says so rather than "Listening…".
    if (wasListening || m_status == listeningText())
        setStatus(restingText());
}

void VoicePanel::scheduleRelisten()
{
    // Both "notListening" and "done" arrive for one ending: one timer serves them.
    if (!m_relisten.isActive())
        m_relisten.start();
}

void VoicePanel::relistenNow()
{
    // Checked again because things may change during the timer's wait, e.g. the user mutes or a
    // turn starts.
    if (m_closed || m_muted || m_speaking || m_thinking || m_listening)
        return;
    startListening(false);
}

void VoicePanel::onFinalResult(const QString &words)
{
    if (m_closed || !m_acceptResults || m_thinking || words.trimmed().isEmpty())
        return;
    // Cleared first, so a second final result for the same utterance cannot start a second turn.
    m_acceptResults = false;
    _handleUserSpeech(words.trimmed());
}

// ---- controls ----

void VoicePanel::toggleSpeak()
{
    if (!canSpeak())
        return;
    // Once the user has touched the toggle, a voice arriving later no longer switches replies on.
    m_speakTouched = true;
    set(m_speakReplies, !m_speakReplies);
}

void VoicePanel::toggleMic()
{
    _toggleMic();
}

void VoicePanel::pushToTalk()
{
    _pushToTalk();
}

QCoro::Task<> VoicePanel::_toggleMic()
{
    QPointer self = this;
    if (m_closed || m_noRecognizer)
        co_return;
    if (!m_micGranted) {
        auto asking = ensureMicrophone();
        // m_noRecognizer is checked again because the set-up run during the wait may have found no
        // recogniser.
        if (!co_await asking || !self || m_closed || m_noRecognizer)
            co_return;
    }
    set(m_muted, !m_muted);
    m_relisten.stop();
    if (m_muted) {
        stopListening(false);
        setStatus(mutedText());
        co_return;
    }
    // While a reply is awaited or read, listening follows it.
    if (m_thinking || m_speaking)
        co_return;
    startListening(false);
}

QCoro::Task<> VoicePanel::_pushToTalk()
{
    QPointer self = this;
    if (m_closed)
        co_return;
    m_relisten.stop();
    if (m_speaking || m_voicePending) {
        // Clearing m_voicePending before stop turns any end signal from this reading into a no-op
        // in onVoiceEnded, which would otherwise start hands-free listening.
        m_voicePending = false;
        m_synthesizer->stop();
        set(m_speaking, false);
        setStatus(restingText());
    }
    if (m_noRecognizer)
        co_return;
    if (!m_micGranted) {
        auto asking = ensureMicrophone();
        if (!co_await asking || !self || m_closed)
            co_return;
    }
    // A second press ends the listening but keeps its words, which then become a turn.
    if (m_listening)
        stopListening(true);
    else
        startListening(true);
}

void VoicePanel::beingTapped()
{
    if (m_closed)
        return;
    if (m_speaking || m_voicePending) {
        // The voice stops with no reading pending, so onVoiceEnded ignores it and listening does
        // not restart on its own.
        m_voicePending = false;
        m_synthesizer->stop();
        m_speaking = false;
        m_thinking = false;
        m_status = restingText();
        Q_EMIT changed();
    } else if (m_thinking) {
        // The reply still reaches the transcript when it comes; it is just not read out.
        ++m_turn;
        // With m_turn moved on, the waiting _handleUserSpeech sees a different turn and ends
        // before reading aloud or listening again.
        m_thinking = false;
        m_status = restingText();
        Q_EMIT changed();
    }
}

// ---- one spoken turn ----

QCoro::Task<> VoicePanel::_handleUserSpeech(QString words)
{
    QPointer self = this;
    // Cancel, not stop: the words are already in hand, and nothing more from the recogniser should
    // start another turn.
    stopListening(false);
    // This turn's number: if a later turn or a tap moves m_turn on (e.g. turn 4 finds m_turn at
    // 5), the turn ends quietly.
    const quint64 turn = ++m_turn;
    m_thinking = true;
    m_status = thinkingText();
    Q_EMIT changed();

    // What the turn needs once the panel may be gone.
    const QPointer<SessionScreen> session = m_session;
    const PreferenceStorePtr prefs = m_platform.preferences;
    const QString beingId = m_beingId;
    QString reply;
    QStringList images;
    try {
        auto talking = m_node.talk(beingId, words);
        const TalkResult result = co_await talking;
        reply = result.reply;
        images = result.images;
    } catch (const std::exception &e) {
        // A failed talk becomes the reply text, so it goes to the transcript and may be read aloud
        // like an answer.
        reply = tr("(could not reach the being: %1)").arg(SessionScreen::shortError(errorText(e)));
    }

    // The transcript takes the exchange (and records its images) even when
    // the drawer has closed meanwhile.
    if (session) {
        auto handing = session->_voiceExchange(words, reply, images);
        co_await handing;
    }
    // A picture named only in the text is not in the list the session
    // recorded: it is recorded here, once, so it returns at the next wake.
    QString shown = images.isEmpty() ? QString() : images.last();
    if (shown.isEmpty()) {
        const QString named = extractImageUrl(reply);
        if (!named.isEmpty()) {
            try {
                ImageCatalog::add(prefs, beingId, {named}, words);
            } catch (const std::exception &e) {
                qDebug().noquote() << "voice: image not kept:" << errorText(e);
            }
            if (self && !m_closed && session)
                session->showImage(named);
        }
    }

    // Everything after this acts on the panel itself, so the turn stops here if the panel closed
    // or the turn was superseded.
    if (!self || m_closed || turn != m_turn)
        co_return;
    const QString spoken = cleanForSpeech(reply);
    // When there is nothing to read (replies off, no voice, or a reply of only code and links),
    // the turn ends now and, unless muted, listening resumes.
    if (!m_speakReplies || !canSpeak() || spoken.isEmpty()) {
        m_thinking = false;
        m_status = restingText();
        Q_EMIT changed();
        if (!m_muted)
            startListening(false);
        co_return;
    }
    // Set before speak so the started and end signals of this reading are accepted; thinking stays
    // on until the voice starts.
    m_voicePending = true;
    m_synthesizer->speak(spoken);
}

// ---- the voice ----

void VoicePanel::onVoiceStarted()
{
    if (m_closed || !m_voicePending)
        return;
    m_speaking = true;
    m_thinking = false;
    m_status = speakingText();
    Q_EMIT changed();
}

void VoicePanel::onVoiceEnded()
{
    // A voice the panel stopped itself reports nothing here.
    if (m_closed || !m_voicePending)
        return;
    m_voicePending = false;
    m_speaking = false;
    m_thinking = false;
    m_status = restingText();
    Q_EMIT changed();
    // Hands-free listening resumes after the reading only when the mic is unmuted and the
    // recogniser is ready.
    if (!m_muted && m_sttReady)
        startListening(false);
}

// ---- images ----

void VoicePanel::hydrateImages()
{
    m_images.clear();
    for (const ImageEntry &entry : ImageCatalog::all(m_platform.preferences, m_beingId))
        m_images.append(entry.url);
    m_page = std::max(0, int(m_images.size()) - 1);
    Q_EMIT imagesChanged();
    Q_EMIT pageChanged();
    Q_EMIT showPage(m_page, false);
}

void VoicePanel::onLatestImage()
{
    if (m_closed || !m_session)
        return;
    const QString url = m_session->latestImage();
    if (url.isEmpty())
        return;
    // The same address as the last one is not added twice, but the strip still moves to the newest
    // page.
    if (m_images.isEmpty() || m_images.last() != url) {
        m_images.append(url);
        Q_EMIT imagesChanged();
    }
    m_page = int(m_images.size()) - 1;
    Q_EMIT pageChanged();
    Q_EMIT showPage(m_page, true);
}

} // namespace orvane
